# The x86 emulator that runs the genuine image: Unicorn 2.1 where
# tools/setup.sh unpacked it from Debian's packages (2.0.1 takes a slow
# path with a lock and an allocation on every store to a page without
# code, the driver's stack and variables, and runs the genuine driver three
# to four times slower), else the system's 2.x.
#
# The library is not linked: pc/x86_cpu.cpp opens it the first time an
# emulated CPU is made, so a run on the native CPU never loads it. Defines
#   VUV_UNICORN_INCLUDE_DIR, VUV_UNICORN_LIBRARY (the libunicorn.so.2 to
#   open), VUV_UNICORN_VERSION
#   vuv_unicorn: an imported target for code that calls Unicorn itself (a
#   test), with the build's rpath to the same library.
set(VUV_UNICORN_ROOT "" CACHE STRING
    "Unicorn to build with: a folder holding usr/include/unicorn and usr/lib/*/libunicorn.so.2 \
(as tools/setup.sh unpacks it), 'system' for the system's, or empty for the one setup unpacked if any")

set(_vuv_uc_root "${VUV_UNICORN_ROOT}")
if(_vuv_uc_root STREQUAL "")
  # Where tools/setup.sh unpacks it: as root, and as another user.
  foreach(_dir /var/cache/vuv/unicorn/root "$ENV{HOME}/.cache/vuv/unicorn/root")
    file(GLOB _lib "${_dir}/usr/lib/*/libunicorn.so.2")
    if(_lib AND EXISTS "${_dir}/usr/include/unicorn/unicorn.h")
      set(_vuv_uc_root "${_dir}")
      break()
    endif()
  endforeach()
endif()

if(_vuv_uc_root AND NOT _vuv_uc_root STREQUAL "system")
  file(GLOB VUV_UNICORN_LIBRARY "${_vuv_uc_root}/usr/lib/*/libunicorn.so.2")
  set(VUV_UNICORN_INCLUDE_DIR "${_vuv_uc_root}/usr/include")
  list(LENGTH VUV_UNICORN_LIBRARY _n)
  if(NOT _n EQUAL 1 OR NOT EXISTS "${VUV_UNICORN_INCLUDE_DIR}/unicorn/unicorn.h")
    message(FATAL_ERROR "VUV_UNICORN_ROOT=${_vuv_uc_root} holds no usr/include/unicorn and usr/lib/*/libunicorn.so.2")
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UNICORN REQUIRED unicorn>=2)
  set(VUV_UNICORN_INCLUDE_DIR "${UNICORN_INCLUDEDIR}")
  set(VUV_UNICORN_LIBRARY "${UNICORN_LIBDIR}/libunicorn.so.2")
  if(NOT EXISTS "${VUV_UNICORN_LIBRARY}")
    message(FATAL_ERROR "no ${VUV_UNICORN_LIBRARY} beside the system's Unicorn headers (tools/setup.sh installs them)")
  endif()
endif()

file(STRINGS "${VUV_UNICORN_INCLUDE_DIR}/unicorn/unicorn.h" _v REGEX "^#define UC_API_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE ".*MAJOR ([0-9]+).*MINOR ([0-9]+).*PATCH ([0-9]+).*" "\\1.\\2.\\3" VUV_UNICORN_VERSION "${_v}")
message(STATUS "Unicorn ${VUV_UNICORN_VERSION}: ${VUV_UNICORN_LIBRARY}")

if(NOT TARGET vuv_unicorn)
  add_library(vuv_unicorn SHARED IMPORTED GLOBAL)
endif()
set_target_properties(vuv_unicorn PROPERTIES
  IMPORTED_LOCATION "${VUV_UNICORN_LIBRARY}"
  IMPORTED_SONAME libunicorn.so.2
  INTERFACE_INCLUDE_DIRECTORIES "${VUV_UNICORN_INCLUDE_DIR}")
set_property(TARGET vuv_unicorn PROPERTY VUV_UNICORN_VERSION "${VUV_UNICORN_VERSION}")
