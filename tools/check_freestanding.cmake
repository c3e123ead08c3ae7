# The driver core stays freestanding: every driver source has its 16-bit
# object from the genuine image's build (compiled -m16 -ffreestanding
# -nostdlib, and linked), and no driver file includes a standard header
# beyond the four the core may use. <door.h> is the build's own door, which
# driver/hw.h finds through the include path.
#
#   cmake -DDRIVER=<src>/driver -DSOURCE_ROOT=<src> -DOBJECTS=<build>/realmode/objects
#         -DIMAGE=<build>/realmode/vuv.drv -P check_freestanding.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed cstdint cstddef type_traits limits door.h)

if(NOT EXISTS ${IMAGE})
  message(FATAL_ERROR "no genuine image at ${IMAGE}: the 16-bit link did not run")
endif()

file(GLOB_RECURSE sources ${DRIVER}/*.cpp)
set(count 0)
set(failed "")
foreach(src ${sources})
  file(RELATIVE_PATH rel ${SOURCE_ROOT} ${src})
  string(REPLACE "/" "_" obj ${rel})
  set(obj ${OBJECTS}/${obj}.o)
  if(NOT EXISTS ${obj})
    list(APPEND failed "${rel}: no 16-bit object")
  elseif(${src} IS_NEWER_THAN ${obj})
    list(APPEND failed "${rel}: its 16-bit object is older than the source")
  endif()
  math(EXPR count "${count} + 1")
endforeach()

file(GLOB_RECURSE files ${DRIVER}/*.cpp ${DRIVER}/*.h)
foreach(f ${files})
  file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    if(NOT header IN_LIST allowed)
      file(RELATIVE_PATH rel ${SOURCE_ROOT} ${f})
      list(APPEND failed "${rel}: includes <${header}>")
    endif()
  endforeach()
endforeach()

if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "the driver core is not freestanding:\n  ${text}")
endif()
message(STATUS "freestanding: ${count} driver sources compiled for -m16 into the genuine image")
