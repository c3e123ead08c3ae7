# The host session as an installable library: libvuv (shared) with the
# public headers under include/vuv/ and a package config for
# find_package(vuv). The machine, the driver and the host are linked into
# it privately, so a program that uses it needs only include/vuv/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The static parts become part of a shared library (and of the Python
# module): every library of the project that vuv_host pulls in is built
# position-independent.
function(vuv_make_pic target)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(done ${target} VUV_PIC_DONE)
  if(imported OR done)
    return()
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON VUV_PIC_DONE ON)
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    if(TARGET ${dep})
      vuv_make_pic(${dep})
    endif()
  endforeach()
endfunction()
vuv_make_pic(vuv_host)
# Their objects go into vuv_native.
set_target_properties(vuv_driver vuv_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Every slot as a typed member of vuv::session: vuv/slot_calls.h is written
# from the host's slot list at build time, so it always matches it.
add_executable(vuv_slot_calls_gen ${CMAKE_CURRENT_LIST_DIR}/../host/slot_calls_gen.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../host/slot_catalogue.cpp)
target_include_directories(vuv_slot_calls_gen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../include)
set(VUV_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/include)
add_custom_command(OUTPUT ${VUV_GENERATED_INCLUDE}/vuv/slot_calls.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VUV_GENERATED_INCLUDE}/vuv
  COMMAND vuv_slot_calls_gen ${VUV_GENERATED_INCLUDE}/vuv/slot_calls.h
  DEPENDS vuv_slot_calls_gen
  COMMENT "Writing vuv/slot_calls.h from the slot list")
add_custom_target(vuv_slot_calls DEPENDS ${VUV_GENERATED_INCLUDE}/vuv/slot_calls.h)

# The library's version, which the package config, the shared library and
# the Python package (vuv.__version__, the wheel) all take from here.
set(VUV_VERSION 1.0.0)

add_library(vuv_api SHARED ${CMAKE_CURRENT_LIST_DIR}/../host/api.cpp ${CMAKE_CURRENT_LIST_DIR}/../host/api_calls.cpp)
add_dependencies(vuv_api vuv_slot_calls)
add_library(vuv::vuv ALIAS vuv_api)
set_target_properties(vuv_api PROPERTIES
  OUTPUT_NAME vuv
  EXPORT_NAME vuv
  VERSION ${VUV_VERSION}
  SOVERSION 1
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(vuv_api PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/../include>
  $<BUILD_INTERFACE:${VUV_GENERATED_INCLUDE}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(vuv_api PUBLIC cxx_std_17)
target_link_libraries(vuv_api PRIVATE vuv_host)
# Only the public API is exported; the internal libraries' symbols stay inside.
target_link_options(vuv_api PRIVATE -Wl,--exclude-libs,ALL)

install(TARGETS vuv_api EXPORT vuvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vuv vuv_view_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/../include/vuv DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${VUV_GENERATED_INCLUDE}/vuv/slot_calls.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vuv)
install(EXPORT vuvTargets NAMESPACE vuv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vuv)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vuvConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vuvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vuv)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vuvConfigVersion.cmake
  VERSION ${VUV_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vuvConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/vuvConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vuv)

# The example host program, built with the library.
add_executable(vuv_host_program ${CMAKE_CURRENT_LIST_DIR}/../examples/host_program.cpp)
target_link_libraries(vuv_host_program PRIVATE vuv::vuv)
