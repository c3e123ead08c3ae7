# The command line of the reference and picture tools: `vuv help`, `vuv
# info`, `vuv diff` and the PNG options of `vuv run`, by their output and
# exit status.
file(MAKE_DIRECTORY ${OUT})

function(run_vuv expected_rc)
  execute_process(COMMAND ${VUV} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "vuv ${ARGN}: exit ${rc}, wanted ${expected_rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text pattern what)
  string(FIND "${text}" "${pattern}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no \"${pattern}\" in\n${text}")
  endif()
endfunction()

run_vuv(0 help)
expect_in("${out}" "  drv_arc cx cy ax ay bx by r w\n" "vuv help")
expect_in("${out}" "  expect pixel X Y V\n" "vuv help")
run_vuv(0 help drv_line)
string(REGEX MATCH "^[^\n]*" first "${out}")
if(NOT first STREQUAL "drv_line x1 y1 x2 y2")
  message(FATAL_ERROR "vuv help drv_line begins with \"${first}\"")
endif()
run_vuv(0 help dos fail)
expect_in("${out}" "dos fail FUNCTION ERROR [COUNT]" "vuv help dos fail")
run_vuv(1 help drv_lin)
expect_in("${err}" "unknown slot or command drv_lin; did you mean drv_line?" "vuv help drv_lin")
run_vuv(0 info)
expect_in("${out}" "  17 drv_arc words=8  drv_arc cx cy ax ay bx by r w\n" "vuv info")
# The image's head as the host reads it: the description through its far
# pointer, the version beside it, the banner up to its '$'.
expect_in("${out}" "description: Radur Ivizivu/VUV Ctrlr - Var. Res. 4 bit Mono\nversion: \"   V4.02   12-FEB-91\"\n"
          "vuv info")
expect_in("${out}" "\nbanner: VUV display driver V4.02 for the Radur Ivizivu VUV board. Copyright (c) 1991 Radur "
          "Ivizivu. All rights reserved.\nimage: genuine" "vuv info")

# One list of subcommands: the usage, `vuv --help`, `vuv help` and `vuv help NAME`.
run_vuv(2)
string(FIND "${err}" "usage:\n  vuv run [MACHINE OPTIONS]" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "vuv with no subcommand: no usage first in\n${err}")
endif()
set(usage "${err}")
run_vuv(2 frobnicate)
if(NOT err STREQUAL usage)
  message(FATAL_ERROR "vuv frobnicate: not the usage\n${err}")
endif()
run_vuv(0 --help)
if(NOT out STREQUAL usage)
  message(FATAL_ERROR "vuv --help: not the usage\n${out}")
endif()
expect_in("${out}" "SCRIPT\n                                                     (SCRIPT - reads standard input; a first line\n"
          "                                                     \"# options: ...\" gives its machine options;\n"
          "vuv --help")
expect_in("${out}" "  vuv image FILE                                     (writes the genuine driver image)\n" "vuv --help")
run_vuv(0 help)
string(FIND "${out}" "${usage}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "vuv help does not begin with the usage\n${out}")
endif()
expect_in("${out}" "\nSlots (arguments in push order" "vuv help")
run_vuv(0 help plot)
expect_in("${out}" "  vuv plot FILE.dxf [MACHINE OPTIONS]" "vuv help plot")
expect_in("${out}" "MACHINE OPTIONS:\n          [--board" "vuv help plot")
run_vuv(0 help diff)
string(CONCAT want "  vuv diff A.png B.png [--out D.png] [--crop X Y W H]\n"
       "                                                     (exit 0 equal, 1 different, 2 trouble; --crop\n"
       "                                                     compares that part of both)\n")
if(NOT out STREQUAL want)
  message(FATAL_ERROR "vuv help diff: \"${out}\"")
endif()
run_vuv(2 image)
if(NOT err STREQUAL usage)
  message(FATAL_ERROR "vuv image with no file: not the usage\n${err}")
endif()

# Two runs that differ in one pixel of a 16 x 8 crop, scaled by 2.
file(WRITE ${OUT}/one.vuv "drv_open 1\ndrv_set_window 0 0 1599 1279\ndrv_line 0 0 3 0\n")
file(WRITE ${OUT}/two.vuv "drv_open 1\ndrv_set_window 0 0 1599 1279\ndrv_line 0 0 3 0\ndrv_line 5 2 5 2\n")
run_vuv(0 run --png ${OUT}/one.png --crop 0 0 16 8 --png-scale 2 ${OUT}/one.vuv)
run_vuv(0 run --png-scale 2 --crop 0 0 16 8 --png ${OUT}/two.png ${OUT}/two.vuv)
run_vuv(0 diff ${OUT}/one.png ${OUT}/one.png)
expect_in("${out}" "pictures are equal" "vuv diff of a picture with itself")
file(REMOVE ${OUT}/d.png)
run_vuv(1 diff ${OUT}/one.png ${OUT}/two.png --out ${OUT}/d.png)
expect_in("${out}" "4 pixels differ, box (10,4)-(11,5)" "vuv diff")
if(NOT EXISTS ${OUT}/d.png)
  message(FATAL_ERROR "vuv diff --out wrote no picture")
endif()
# A crop off the screen is refused before the script runs: nothing it
# prints appears, and no picture is written.
file(WRITE ${OUT}/prints.vuv "drv_open 1\ndrv_get_extent\n")
file(REMOVE ${OUT}/bad.png)
run_vuv(1 run --png ${OUT}/bad.png --crop 1590 0 20 8 ${OUT}/prints.vuv)
expect_in("${err}" "vuv: the crop 1590 0 20 8 does not lie inside the 1600 x 1280 screen" "a crop off the screen")
if(NOT out STREQUAL "" OR EXISTS ${OUT}/bad.png)
  message(FATAL_ERROR "a crop off the screen let the script run:\n${out}")
endif()
run_vuv(1 run --crop 0 0 200 200 --board 160x120x4 ${OUT}/prints.vuv)
expect_in("${err}" "inside the 160 x 120 screen" "a crop off a smaller board")

# vuv diff --crop compares that part of both pictures: the pixel that
# differs lies outside the first 8 x 4 of the scaled pictures.
run_vuv(0 diff ${OUT}/one.png ${OUT}/two.png --crop 0 0 8 4)
expect_in("${out}" "pictures are equal" "vuv diff --crop around the difference")
run_vuv(1 diff --crop 8 2 8 6 ${OUT}/one.png ${OUT}/two.png)
expect_in("${out}" "4 pixels differ, box (2,2)-(3,3)" "vuv diff --crop, coordinates in the crop")
run_vuv(2 diff --crop 0 0 99 4 ${OUT}/one.png ${OUT}/two.png)
expect_in("${err}" "vuv diff: the crop 0 0 99 4 does not lie inside the 32 x 16 screen" "vuv diff --crop too big")

# Each option's number out of range says its range one way.
foreach(case "--png-scale;17;--png-scale: 17 is outside 1..16" "--png-scale;0;--png-scale: 0 is outside 1..16"
             "--png-scale;x;--png-scale wants a number, not x" "--board-sends;99;--board-sends: 99 is outside 0..36")
  list(GET case 0 option)
  list(GET case 1 value)
  list(GET case 2 message)
  run_vuv(1 run ${option} ${value} ${OUT}/one.vuv)
  if(NOT err STREQUAL "vuv: ${message}\n")
    message(FATAL_ERROR "vuv run ${option} ${value}: \"${err}\"")
  endif()
endforeach()
run_vuv(1 run --crop 0 0 0 4 ${OUT}/one.vuv)
expect_in("${err}" "vuv: --crop W: 0 is outside 1..65535" "--crop W 0")

# Every subcommand's --help is its `vuv help NAME`; --version names the driver.
foreach(sub run plot info help diff image)
  run_vuv(0 help ${sub})
  set(want "${out}")
  run_vuv(0 ${sub} --help)
  if(NOT out STREQUAL want OR NOT err STREQUAL "")
    message(FATAL_ERROR "vuv ${sub} --help is not vuv help ${sub}:\n${out}")
  endif()
endforeach()
run_vuv(0 run -h)
expect_in("${out}" "  vuv run [MACHINE OPTIONS]" "vuv run -h")
run_vuv(0 --version)
expect_in("${out}" "vuv V4.02" "vuv --version")

# Suggestions ignore case and the drv_ prefix.
foreach(word DRV_LINE line Drv_Line)
  run_vuv(1 help ${word})
  expect_in("${err}" "did you mean drv_line" "vuv help ${word}")
endforeach()

# The stroke font's symbols, by code and name, under the sized text and alone.
run_vuv(0 help symbols)
expect_in("${out}" "  0x00  right triangle, upright side at the left\n" "vuv help symbols")
expect_in("${out}" "  0x15  arrow pointing left\n" "vuv help symbols")
expect_in("${out}" "docs/symbols.png" "vuv help symbols")
set(symbols "${out}")
run_vuv(0 help drv_sized_text)
expect_in("${out}" "${symbols}" "vuv help drv_sized_text")
run_vuv(0 help drv_line)
string(FIND "${out}" "arrow pointing left" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "vuv help drv_line shows the symbols")
endif()
run_vuv(2 diff ${OUT}/one.png ${OUT}/missing.png)

# vuv plot --layers naming no layer lists the layers the drawing has.
run_vuv(1 plot ${CMAKE_CURRENT_LIST_DIR}/../plot/data/mtext.dxf --layers NOPE)
expect_in("${err}" "mtext.dxf: --layers names no layer NOPE; the drawing's layers are 0\n" "vuv plot --layers NOPE")
run_vuv(0 plot ${CMAKE_CURRENT_LIST_DIR}/../plot/data/mtext.dxf --layers 0)

# The reference says what the driver does with a divisor it has no table
# for: it still draws at that divisor (the line 0..10 ends at pixel 5).
run_vuv(0 help drv_open)
expect_in("${out}" "this driver still takes the divisor" "vuv help drv_open")
file(WRITE ${OUT}/no_table.vuv
     "drv_open 1\ndrv_set_window 0 0 1599 1279\ndrv_set_scale 2\ndrv_line 0 0 10 0\nexpect pixel 5 0 15\nexpect pixel 6 0 0\n")
run_vuv(0 run ${OUT}/no_table.vuv)
