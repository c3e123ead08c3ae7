# No #include runs back up a layer. From the bottom: the installed API's
# value types (include/vuv/: counters, DOS replies, board settings, needing
# only the standard library) are the words every layer above the driver
# shares; the simulated PC (pc/) stands on them alone; the driver core (driver/) sees only itself and its
# door, which driver/hw.h alone includes by a name the build's include path
# resolves (<door.h>: native/door.h or realmode/door.h); the native runtime
# (native/) and the genuine image's build (realmode/) stand on the driver,
# the native runtime on the PC as well; the installed API (include/) sees
# only itself. host/ and everything above may include what they need.
#
#   cmake -DSOURCE_ROOT=<src> -P check_layers.cmake
#
# Each quoted include is looked up as the compiler would: beside the file,
# then from the source root and include/; one that is found nowhere in the
# tree must be a header the build writes (below). An angle include found
# in the tree counts the same; any other is a system header.
cmake_minimum_required(VERSION 3.20)

# A layer, then the layers its files may include.
set(rules
  "pc: pc include"
  "driver: driver"
  "native: native driver pc include"
  "realmode: realmode driver"
  "include: include")
# Headers the build writes, by the layers that may include them: the
# image layout the real-mode link leaves for both builds, and the session's
# typed slot calls written from the host's slot list.
set(generated_driver genuine_layout.h)
set(generated_include vuv/slot_calls.h)
# The door's name, and the one file that includes it.
set(door door.h)
set(door_user driver/hw.h)

if(NOT SOURCE_ROOT)
  message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=<src> -P check_layers.cmake")
endif()
cmake_path(ABSOLUTE_PATH SOURCE_ROOT NORMALIZE OUTPUT_VARIABLE root)
string(REGEX REPLACE "/$" "" root "${root}")

# The layer of an absolute path in the tree ("" outside it).
function(layer_of path out)
  cmake_path(IS_PREFIX root "${path}" NORMALIZE inside)
  if(NOT inside)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH rel ${root} ${path})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

set(failed "")
set(count 0)
foreach(rule ${rules})
  string(REGEX MATCH "^([a-z]+): (.*)$" _ "${rule}")
  set(layer ${CMAKE_MATCH_1})
  set(may_text "${CMAKE_MATCH_2}")
  separate_arguments(may UNIX_COMMAND "${may_text}")
  file(GLOB_RECURSE files ${root}/${layer}/*.h ${root}/${layer}/*.cpp ${root}/${layer}/*.def
                          ${root}/${layer}/*.inc)
  foreach(f ${files})
    file(RELATIVE_PATH frel ${root} ${f})
    get_filename_component(dir ${f} DIRECTORY)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)" _ "${line}")
      set(quote "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      math(EXPR count "${count} + 1")
      set(found "")
      if(quote STREQUAL "\"")
        set(places ${dir} ${root} ${root}/include)
      else()
        set(places ${root} ${root}/include)
      endif()
      foreach(place ${places})
        if(NOT found AND EXISTS ${place}/${name} AND NOT IS_DIRECTORY ${place}/${name})
          cmake_path(SET found NORMALIZE "${place}/${name}")
        endif()
      endforeach()

      if(found)
        layer_of(${found} target)
        file(RELATIVE_PATH trel ${root} ${found})
        if(target STREQUAL "")
          list(APPEND failed "${frel}: includes ${name}, outside the tree")
        elseif(NOT target IN_LIST may)
          list(APPEND failed "${frel}: includes ${trel} (${layer}/ may include ${may_text})")
        endif()
      elseif(name STREQUAL door)
        if(NOT frel STREQUAL door_user)
          list(APPEND failed "${frel}: includes the door <${door}>, which only ${door_user} includes")
        endif()
      elseif(quote STREQUAL "\"" AND NOT name IN_LIST generated_${layer})
        list(APPEND failed "${frel}: includes \"${name}\", which is no file of the tree")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "an include runs back up a layer:\n  ${text}")
endif()
message(STATUS "layers: ${count} includes, none back up a layer")
