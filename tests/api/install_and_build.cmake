# Installs the build into a fresh prefix, then configures, builds and runs a
# project of its own that finds the library with find_package(vuv) and
# builds the example host program against the installed headers.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(f include/vuv/vuv.h include/vuv/session.h include/vuv/values.h include/vuv/counters.h include/vuv/slot_calls.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "install left out ${f}")
  endif()
endforeach()
# Nothing of the machine's own headers goes with it.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
list(SORT headers)
if(NOT headers STREQUAL "vuv/counters.h;vuv/session.h;vuv/slot_calls.h;vuv/values.h;vuv/vuv.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()

# A sanitized library wants its program sanitized too (the runtime first).
set(flags "")
if(SANITIZE)
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined)
endif()
# The installed Python module finds the installed library.
if(PYTHON)
  file(GLOB module ${prefix}/lib/python3/dist-packages/vuv/_vuv*.so)
  if(NOT module)
    message(FATAL_ERROR "install left out the Python module")
  endif()
  run("the installed Python module" ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/lib/python3/dist-packages
      ${PYTHON} -c "import vuv\nprint(vuv.Session(board='64x48x4').width, vuv.__file__)")
  if(NOT out MATCHES "^64 ${prefix}/")
    message(FATAL_ERROR "the installed Python module printed:\n${out}")
  endif()
endif()

run("configure" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DEXAMPLES=${EXAMPLES} ${flags})
run("build" ${CMAKE_COMMAND} --build ${WORK}/build)
run("run" ${WORK}/build/host_program ${WORK}/flange.png 5)
if(NOT out MATCHES "holes drawn: 5 of 5")
  message(FATAL_ERROR "the installed program printed:\n${out}")
endif()
if(NOT EXISTS ${WORK}/flange.png)
  message(FATAL_ERROR "the installed program wrote no PNG")
endif()
