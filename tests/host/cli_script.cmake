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

# Standard output and error in one place read in the order of the lines,
# however the warnings are held, and none is lost past the 64 KB they are
# held in.
set(many "drv_open 1\ndrv_get_extent\ndrv_line 5 5 9 9\ndrv_get_extent\n")
foreach(i RANGE 1 1200)
  string(APPEND many "drv_line 5 5 9 9\n")
endforeach()
string(APPEND many "drv_get_extent\nexpect pixel 0 0 5\n")
file(WRITE ${dir}/many.vuv "${many}")
execute_process(COMMAND bash -c "'${VUV}' run --warn '${dir}/many.vuv' 2>&1"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE ";" "," text "${out}")   # a list is cut at every ;
string(REGEX MATCHALL "[^\n]+" lines "${text}")
list(LENGTH lines count)
list(GET lines 0 first)
list(GET lines 1 second)
list(GET lines 2 third)
list(GET lines 4 fifth)
list(GET lines -3 last_warning)
list(GET lines -2 last_extent)
list(GET lines -1 last)
if(NOT count EQUAL 1207 OR NOT first MATCHES "^drv_open: status=0" OR NOT second MATCHES "^drv_get_extent:"
   OR NOT third MATCHES ":3: warning: the window is still" OR NOT fifth MATCHES "^drv_get_extent:"
   OR NOT last_warning MATCHES ":1204: warning: drv_line changed no pixel"
   OR NOT last_extent MATCHES "^drv_get_extent:" OR NOT last MATCHES ":1206: expected pixel 0 0 to be 5")
  fail("results, warnings and the error read in the order of the lines when they go to one place")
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

# A script from a file, also as standard input, is checked before it runs;
# one from a pipe (process substitution, a generator) runs each line as it
# arrives: a bad line is reported, the rest run, and the status is 1. A
# directory, or a read that fails, is `cannot read`; input without line ends
# stops at the line limit.
macro(run_sh command)
  execute_process(COMMAND bash -c "${command}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
endmacro()
file(WRITE ${dir}/bad.vuv "drv_open 1\ndrv_lin 1 2 3 4\ndrv_get_extent\n")
foreach(form "'${VUV}' run - < '${dir}/bad.vuv'" "'${VUV}' run /dev/stdin < '${dir}/bad.vuv'")
  run_sh("${form}")
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES ":2: unknown slot drv_lin; did you mean drv_line\\?\n$")
    fail("a bad line of a file read through `${form}` fails the run before anything runs")
  endif()
endforeach()
foreach(form "cat '${dir}/bad.vuv' | '${VUV}' run /dev/stdin" "'${VUV}' run <(cat '${dir}/bad.vuv')"
             "cat '${dir}/bad.vuv' | '${VUV}' run -")
  run_sh("${form}")
  if(NOT rc EQUAL 1 OR NOT out MATCHES "^drv_open: status=0 [^\n]*\ndrv_get_extent: max_x=1599 max_y=1279\n$"
     OR NOT err MATCHES ":2: unknown slot drv_lin; did you mean drv_line\\?\n$")
    fail("a pipe through `${form}` runs the lines around its bad one and fails")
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
foreach(case "drv_open 1\ndrv_line(10,20,30,40)\n|2: drv_line is not called with parentheses"
             "drv_line 10, 20, 30, 40\n|1: argument x1 of drv_line must be a number, not 10,")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 script)
  list(GET case 1 message)
  run_vuv("${script}")
  if(NOT rc EQUAL 1 OR NOT err STREQUAL "${dir}/s.vuv:${message}; arguments are separated by spaces: drv_line 10 20 30 40\n")
    fail("a call with brackets or commas gets the spaced form")
  endif()
endforeach()
run_vuv("drv_open 1\ndrv_text \"a, b (c)\" 10 10\n")
if(NOT rc EQUAL 0)
  fail("commas and brackets inside a string are text")
endif()
run_vuv("Drv_Line 1 2 3 4\n")
if(NOT err MATCHES "did you mean drv_line\\?")
  fail("a slot name in another case is suggested")
endif()

# --frames: a PNG after every call that drew, in order, the last the final
# screen as --png writes it; --frames-every N keeps every Nth and the end.
set(frames_script "drv_open 1\ndrv_set_window 0 0 1599 1279\ndrv_line 0 0 9 0\ndrv_get_extent\ndrv_line 0 2 9 2\ndrv_fill_rect 20 0 27 3\n")
file(REMOVE_RECURSE ${dir}/frames)
run_vuv("${frames_script}" --frames ${dir}/frames --png ${dir}/final.png --crop 0 0 32 8)
file(GLOB frames RELATIVE ${dir}/frames ${dir}/frames/*)
if(NOT rc EQUAL 0 OR NOT frames STREQUAL "frame-000001.png;frame-000002.png;frame-000003.png;frame-000004.png")
  fail("--frames writes one picture after each call that drew (the open's clear, two lines, a fill): ${frames}")
endif()
file(SHA256 ${dir}/frames/frame-000004.png last)
file(SHA256 ${dir}/final.png final)
if(NOT last STREQUAL final)
  fail("the last frame is the --png picture")
endif()
execute_process(COMMAND ${VUV} diff ${dir}/frames/frame-000002.png ${dir}/frames/frame-000003.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "10 pixels differ, box \\(0,2\\)-\\(9,2\\)")
  fail("frame 3 adds the second line to frame 2")
endif()
file(REMOVE_RECURSE ${dir}/frames)
run_vuv("${frames_script}" --frames ${dir}/frames --frames-every 3)
file(GLOB frames RELATIVE ${dir}/frames ${dir}/frames/*)
if(NOT rc EQUAL 0 OR NOT frames STREQUAL "frame-000001.png;frame-000002.png")
  fail("--frames-every 3: the third call's picture and the final one: ${frames}")
endif()
run_vuv("drv_open 1\n" --frames-every 0 --frames ${dir}/frames)
if(NOT rc EQUAL 1 OR NOT err STREQUAL "vuv: --frames-every: 0 is outside 1..4294967295\n")
  fail("--frames-every 0 is refused")
endif()
run_vuv("drv_open 1\n" --frames ${dir}/s.vuv)
if(NOT rc EQUAL 1 OR NOT err MATCHES "--frames .*s.vuv: not a directory")
  fail("--frames naming a file is refused")
endif()
