# `vuv run` end to end: the script is checked whole before any line runs,
# warnings go to standard error, the JSON trace to standard output.
set(dir ${OUT})
file(MAKE_DIRECTORY ${dir})

macro(run_vuv script_text)
  file(WRITE ${dir}/s.vuv "${script_text}")
  execute_process(COMMAND ${VUV} run ${ARGN} ${dir}/s.vuv
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endmacro()

macro(fail what)
  message(FATAL_ERROR "${what}\nrc=${rc}\nstdout:\n${out}\nstderr:\n${err}")
endmacro()

# A bad last line: nothing before it ran, so nothing was printed.
run_vuv("drv_open 1\nprint state\ndrv_get_extent\ndrv_lin 1 2 3 4\n")
if(NOT rc EQUAL 1 OR NOT out STREQUAL "")
  fail("a bad line fails the run before any line runs")
endif()
if(NOT err STREQUAL "${dir}/s.vuv:4: unknown slot drv_lin; did you mean drv_line?\n")
  fail("the error names script and line")
endif()

run_vuv("drv_open 1\ndrv_line 5 5 9 9\nprint state\n" --warn)
string(FIND "${err}" "${dir}/s.vuv:2: warning: the window is still at its initial value" at)
if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
  fail("--warn writes SCRIPT:LINE: warning: on standard error and does not fail the run")
endif()
string(FIND "${out}" "state: session=open" at)
if(at EQUAL -1)
  fail("print state prints the state")
endif()

run_vuv("drv_open 1\ndrv_get_extent\n" --trace=json)
string(REGEX MATCHALL "\n" newlines "${out}")
list(LENGTH newlines count)
string(FIND "${out}" "\n{\"line\":2,\"slot\":\"drv_get_extent\",\"number\":6,\"args\":{},\"results\":{\"ax\"" at)
if(NOT rc EQUAL 0 OR NOT count EQUAL 2 OR at EQUAL -1)
  fail("one JSON object a call, in place of the result lines")
endif()

# On the emulated 386 the trace also counts the driver's instructions, in
# both forms; the native build's trace has no such field.
run_vuv("drv_open 1\ndrv_line 0 0 100 50\n" --cpu x86 --trace)
if(NOT rc EQUAL 0 OR NOT out MATCHES "trace: line 2: drv_line\\(0, 0, 100, 50\\)[^\n]* instructions=[1-9][0-9]*\n")
  fail("--trace on --cpu x86 gives each call's instructions")
endif()
run_vuv("drv_open 1\ndrv_line 0 0 100 50\n" --cpu x86 --trace=json)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"instructions\":[1-9][0-9]*")
  fail("--trace=json on --cpu x86 gives each call's instructions")
endif()
run_vuv("drv_open 1\ndrv_line 0 0 100 50\n" --trace)
if(NOT rc EQUAL 0 OR out MATCHES "instructions=")
  fail("the native trace names no instructions")
endif()

# A first line "# options: ..." gives the script its machine; the command
# line has the last word; an option that names a file is refused.
run_vuv("# options: --board 160x120x4@0x0300\ndrv_open 1\ndrv_get_extent\n")
if(NOT rc EQUAL 0 OR NOT out MATCHES "drv_get_extent: max_x=159 max_y=119\n")
  fail("the script's options line sets the board")
endif()
run_vuv("# options: --board 160x120x4@0x0300\ndrv_open 1\ndrv_get_extent\n" --board 320x200x4)
if(NOT rc EQUAL 0 OR NOT out MATCHES "drv_get_extent: max_x=319 max_y=199\n")
  fail("the command line's options win over the script's")
endif()
run_vuv("# options: --png ${dir}/from_script.png\ndrv_open 1\n")
if(NOT rc EQUAL 1 OR NOT err MATCHES "^${dir}/s.vuv:1: the options line names the machine only" OR EXISTS ${dir}/from_script.png)
  fail("a script may not name a file to write")
endif()

# A script that cannot be read twice (a pipe, process substitution,
# standard input) is kept as the check reads it: its bad line fails the run
# as a file's does. A directory, or a read that fails, is `cannot read`;
# input without line ends stops at the line limit.
file(WRITE ${dir}/bad.vuv "drv_open 1\ndrv_lin 1 2 3 4\n")
macro(run_sh command)
  execute_process(COMMAND bash -c "${command}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
endmacro()
foreach(form "cat '${dir}/bad.vuv' | '${VUV}' run /dev/stdin" "'${VUV}' run <(cat '${dir}/bad.vuv')"
             "cat '${dir}/bad.vuv' | '${VUV}' run -" "'${VUV}' run - < '${dir}/bad.vuv'")
  run_sh("${form}")
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES ":2: unknown slot drv_lin; did you mean drv_line\\?\n$")
    fail("a bad line read through `${form}` fails the run before anything runs")
  endif()
endforeach()
run_sh("'${VUV}' run '${dir}'")
if(NOT rc EQUAL 1 OR NOT err STREQUAL "vuv: cannot read ${dir}: Is a directory\n")
  fail("a directory is not a script")
endif()
run_sh("'${VUV}' run '${dir}/missing.vuv'")
if(NOT rc EQUAL 1 OR NOT err STREQUAL "vuv: cannot read ${dir}/missing.vuv: No such file or directory\n")
  fail("a missing script says why it cannot be read")
endif()
run_sh("'${VUV}' run /dev/zero")
if(NOT rc EQUAL 1 OR NOT err MATCHES "^/dev/zero:1: a line holds at most 1048576 bytes")
  fail("input without line ends is refused at the line limit")
endif()
# A good script from a pipe, longer than one read, runs every line.
set(long "drv_open 1\ndrv_set_window 0 0 1599 1279\n")
foreach(y RANGE 1199)
  string(APPEND long "drv_line 0 ${y} 9 ${y}  # a comment to make the script longer than one read\n")
endforeach()
file(WRITE ${dir}/long.vuv "${long}expect nonzero 12000\n")
run_sh("cat '${dir}/long.vuv' | '${VUV}' run /dev/stdin")
if(NOT rc EQUAL 0 OR NOT out MATCHES "^drv_open: status=0")
  fail("a script from a pipe runs whole")
endif()

# `png FILE` lies beside the script and never writes over it, nor over a
# file that is not a PNG.
file(MAKE_DIRECTORY ${dir}/beside)
file(REMOVE ${dir}/beside/here.png ${dir}/beside/piped.png ${dir}/piped.png)
file(WRITE ${dir}/beside/self.vuv "drv_open 1\npng here.png\npng self.vuv\n")
run_sh("cd / && '${VUV}' run '${dir}/beside/self.vuv'")
file(READ ${dir}/beside/self.vuv self)
if(NOT rc EQUAL 1 OR NOT err STREQUAL "${dir}/beside/self.vuv:3: ${dir}/beside/self.vuv refused: it is the script being run\n"
   OR NOT self STREQUAL "drv_open 1\npng here.png\npng self.vuv\n" OR NOT EXISTS ${dir}/beside/here.png)
  fail("png writes beside the script and refuses the script itself")
endif()
# A script from a pipe has no folder: its files lie in the working
# directory. /dev/stdin naming a file is that file.
file(WRITE ${dir}/piped.vuv "drv_open 1\npng piped.png\n")
run_sh("cd '${dir}/beside' && cat '${dir}/piped.vuv' | '${VUV}' run /dev/stdin")
if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/beside/piped.png)
  fail("a piped script's png lands in the working directory")
endif()
run_sh("cd / && '${VUV}' run /dev/stdin < '${dir}/piped.vuv'")
if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/piped.png)
  fail("/dev/stdin naming a file writes beside that file")
endif()
file(WRITE ${dir}/ok.vuv "drv_open 1\n")
run_sh("'${VUV}' run --png '${dir}/bad.vuv' '${dir}/ok.vuv'")
if(NOT rc EQUAL 1 OR NOT err STREQUAL "vuv: ${dir}/bad.vuv refused: the file exists and is not a PNG\n")
  fail("--png writes over a PNG only")
endif()

# An image that is empty, endless or a directory is refused by name.
file(WRITE ${dir}/empty.drv "")
foreach(case "run --image ${dir}/empty.drv ${dir}/ok.vuv|vuv: the image ${dir}/empty.drv is empty"
             "info --image ${dir}|vuv: cannot read ${dir}: Is a directory"
             "info --image /dev/zero|vuv: the image /dev/zero is larger than 1048576 bytes")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 args)
  list(GET parts 1 want)
  run_sh("'${VUV}' ${args}")
  string(FIND "${err}" "${want}" at)
  if(NOT rc EQUAL 1 OR NOT at EQUAL 0)
    fail("vuv ${args} is refused with `${want}`")
  endif()
endforeach()

# A call written as in another language gets the script's form back.
run_vuv("drv_open 1\ndrv_line(10,20,30,40)\n")
if(NOT rc EQUAL 1 OR NOT err STREQUAL "${dir}/s.vuv:2: drv_line is not called with parentheses; arguments are separated by spaces: drv_line 10 20 30 40\n")
  fail("drv_line(...) gets the spaced form")
endif()
run_vuv("drv_line 10, 20, 30, 40\n")
if(NOT rc EQUAL 1 OR NOT err STREQUAL "${dir}/s.vuv:1: argument x1 of drv_line must be a number, not 10,; arguments are separated by spaces: drv_line 10 20 30 40\n")
  fail("commas between arguments get the spaced form")
endif()
run_vuv("drv_open 1\ndrv_text \"a, b (c)\" 10 10\n")
if(NOT rc EQUAL 0)
  fail("commas and brackets inside a string are text")
endif()
run_vuv("Drv_Line 1 2 3 4\n")
if(NOT err MATCHES "did you mean drv_line\\?")
  fail("a slot name in another case is suggested")
endif()
