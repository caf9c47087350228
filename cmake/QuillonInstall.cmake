# Install rules, in three components:
#
# - library: libquillon (libquillon.so.2 with its libquillon.so link),
#   quillon.h, quillon.pc and the CMake package (find_package(quillon)
#   gives quillon::quillon);
# - host-platform: the host stand-ins of the platform (log, system
#   properties, touch driver) as libquillon_host_platform with their
#   headers under include/quillon-host-platform, quillon-host-platform.pc
#   and quillon::host_platform, for host programs that drive the library
#   (integrators' tests); on the host libquillon needs it at run time, as it
#   needs the platform's log and properties on the device;
# - tools: quillon-replay and quillon-tune (their report pages' scripts are
#   built into them).
#
# Everything is relocatable: the libraries and the tool find each other
# through $ORIGIN, the .pc files through ${pcfiledir} and the CMake package
# through its own location. The device build's library is Android.bp's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quillon_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quillon)
set(quillon_host_include ${CMAKE_INSTALL_INCLUDEDIR}/quillon-host-platform)

target_include_directories(quillon PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(quillon_host PUBLIC $<INSTALL_INTERFACE:${quillon_host_include}>)
set_target_properties(quillon PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(quillon_host PROPERTIES EXPORT_NAME host_platform)

install(TARGETS quillon EXPORT quillonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/include/quillon.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
install(EXPORT quillonTargets NAMESPACE quillon::
  DESTINATION ${quillon_cmake_dir} COMPONENT library)

install(TARGETS quillon_host EXPORT quillonHostPlatformTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host-platform)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/
  DESTINATION ${quillon_host_include} COMPONENT host-platform)
install(EXPORT quillonHostPlatformTargets NAMESPACE quillon::
  DESTINATION ${quillon_cmake_dir} COMPONENT host-platform)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/quillonConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/quillonConfig.cmake
  INSTALL_DESTINATION ${quillon_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/quillonConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillonConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/quillonConfigVersion.cmake
  DESTINATION ${quillon_cmake_dir} COMPONENT library)

# The .pc files find the prefix from their own folder.
file(RELATIVE_PATH quillon_pc_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" quillon_pc_prefix "${quillon_pc_prefix}")
foreach(pc quillon quillon-host-platform)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/install/${pc}.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillon.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillon-host-platform.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT host-platform)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT library)

file(RELATIVE_PATH quillon_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${CMAKE_INSTALL_LIBDIR}")
string(REGEX REPLACE "/$" "" quillon_bin_to_lib "${quillon_bin_to_lib}")
foreach(tool quillon-replay quillon-tune)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${quillon_bin_to_lib}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
include(QuillonManPages)
