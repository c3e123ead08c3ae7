# tools/check_layers.cmake on a small tree of its own: every include that
# runs back up a layer is named, with the file and what it reaches, and
# nothing else is.
#
#   cmake -DCHECK=<src>/tools/check_layers.cmake -DOUT=<dir> -P check_layers_catches.cmake
cmake_minimum_required(VERSION 3.20)
set(tree ${OUT}/tree)
file(REMOVE_RECURSE ${OUT})

# Files the includes below reach.
foreach(f pc/memory.h driver/hw.h native/runtime.h host/session.h host/driver_state.def include/vuv/w.h)
  file(WRITE ${tree}/${f} "#pragma once\n")
endforeach()
file(WRITE ${OUT}/outside.h "#pragma once\n")

# file | its include line | the finding ("" where there is none)
set(cases
  "pc/a.h|#include \"driver/hw.h\"|pc/a.h: includes driver/hw.h (pc/ may include pc include)"
  "pc/b.cpp|#include \"memory.h\"|"
  "pc/c.h|  #  include \"../../outside.h\"|pc/c.h: includes ../../outside.h, outside the tree"
  "driver/hw.h|#include <door.h>|"
  "driver/lines/d.cpp|#include \"../../native/runtime.h\"|driver/lines/d.cpp: includes native/runtime.h (driver/ may include driver)"
  "driver/lines/e.cpp|#include <door.h>|driver/lines/e.cpp: includes the door <door.h>, which only driver/hw.h includes"
  "driver/frame/f.h|#include \"genuine_layout.h\"|"
  "driver/g.h|#include \"runtime.h\"|driver/g.h: includes \"runtime.h\", which is no file of the tree"
  "driver/h.h|#include <cstdint>|"
  "native/i.cpp|#include <host/session.h>|native/i.cpp: includes host/session.h (native/ may include native driver pc include)"
  "native/j.cpp|#include \"pc/memory.h\"|"
  "native/k.h|#include \"genuine_layout.h\"|native/k.h: includes \"genuine_layout.h\", which is no file of the tree"
  "realmode/l.cpp|#include \"host/driver_state.def\"|realmode/l.cpp: includes host/driver_state.def (realmode/ may include realmode driver)"
  "realmode/m.cpp|#include \"pc/memory.h\"|realmode/m.cpp: includes pc/memory.h (realmode/ may include realmode driver)"
  "realmode/n.cpp|#include \"driver/hw.h\"|"
  "include/vuv/o.h|#include \"vuv/w.h\"|"
  "include/vuv/p.h|#include \"host/session.h\"|include/vuv/p.h: includes host/session.h (include/ may include include)"
  "host/q.cpp|#include \"native/runtime.h\"|"
  "pc/r.h|// #include \"driver/hw.h\"|")

set(expected "")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  file(APPEND ${tree}/${file} "${line}\n")
  list(GET parts 2 finding)
  if(NOT finding STREQUAL "")
    list(APPEND expected "${finding}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${tree} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes back up a layer:\n${all}")
endif()
set(missing "")
foreach(finding ${expected})
  string(FIND "${all}" "${finding}" at)
  if(at EQUAL -1)
    list(APPEND missing "${finding}")
  endif()
endforeach()
# One finding a line, each indented under the heading: no more than those above.
string(REGEX MATCHALL "\n    [a-z]+/[^\n]*" lines "${all}")
list(LENGTH lines found)
list(LENGTH expected want)
if(missing OR NOT found EQUAL want)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "expected ${want} findings, got ${found}; missing:\n  ${text}\noutput:\n${all}")
endif()
