# The one way a test folder is built: one GoogleTest executable of the
# folder's sources, seeing the source tree as its include root and
# VUV_SOURCE_DIR, its tests found by ctest.
#
#   vuv_gtest(target SOURCES a.cpp ... [LIBRARIES lib ...]
#             [DISCOVERY_TIMEOUT seconds] [LABELS label ...] [PUBLIC_ONLY])
#
# PUBLIC_ONLY leaves the source tree out of the include path: the test sees
# only what its libraries export, as a program built against the installed
# package would.
function(vuv_gtest target)
  cmake_parse_arguments(ARG "PUBLIC_ONLY" "DISCOVERY_TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  if(NOT ARG_PUBLIC_ONLY)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  target_compile_definitions(${target} PRIVATE VUV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # A case names only the machine settings it changes.
  target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 60)
  endif()
  if(ARG_LABELS)
    gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT} PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT})
  endif()
endfunction()
