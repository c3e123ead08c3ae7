# Runs every example script through `vuv run`; each must succeed (its own
# `expect` lines are its assertions) and produce a PNG. A first line
# "# options: ..." gives the script the machine it needs: `vuv run` reads it.
file(GLOB scripts ${EXAMPLES}/*.vuv)
file(MAKE_DIRECTORY ${OUT})
foreach(script ${scripts})
  get_filename_component(name ${script} NAME_WE)
  # CPU: which CPU runs them (native when not given).
  set(cpu "")
  if(CPU)
    set(cpu --cpu ${CPU})
  endif()
  execute_process(COMMAND ${VUV} run ${cpu} --png ${OUT}/${name}.png ${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}.vuv failed (${rc}):\n${out}\n${err}")
  endif()
  if(NOT EXISTS ${OUT}/${name}.png)
    message(FATAL_ERROR "${name}.vuv wrote no PNG")
  endif()
endforeach()
