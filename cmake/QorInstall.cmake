# cmake --install: the public headers (with the generated version header), the shared libraries
# with their sonames, qorimg with its man page and demo pictures, the resize worker, the CMake
# package, the pkg-config file and the licence. `cpack` (from a build on its own, not inside a
# host's project) makes the Debian packages, split as Debian's own libraries are:
#   libqorimaging1      component runtime  the shared libraries
#   libqorimaging-dev   component dev      headers, the libraries' unversioned names, the CMake
#                                          package and the pkg-config file
#   qorimaging-tools    component tools    qorimg, its man page and demo pictures, the worker
#   python3-qorimaging  component python   the Python package, when its rules are present
#
# The library starts the worker DarorOvuv.exe from the folder of the calling program's
# executable, so the worker goes into the programs' folder beside qorimg; a host of its own puts
# a copy beside its executable.
include(CMakePackageConfigHelpers)

set(QOR_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QORImaging)
set(QOR_INSTALLED_LIBRARIES QORImaging)
foreach(standin ZQ_Bitmap ZQ_Log QORMemoryPool ZQ_Image ZQ_MediaInfoLib)
  if(TARGET ${standin})
    list(APPEND QOR_INSTALLED_LIBRARIES ${standin})
  endif()
endforeach()

install(TARGETS ${QOR_INSTALLED_LIBRARIES} EXPORT QORImagingTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qorimaging
                  ${QOR_GENERATED_INCLUDE}/qorimaging
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev FILES_MATCHING PATTERN "*.h")
foreach(program qorimg DarorOvuv)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
# The pictures `qorimg demo` reads, found from qorimg's folder (cli/CMakeLists.txt).
install(FILES ${QOR_DEMO_PICTURES} DESTINATION ${CMAKE_INSTALL_DATADIR}/qorimaging
        COMPONENT tools)

# qorimg's man page, made from its own help texts (`qorimg --help`, `qorimg CMD --help`) by
# running the program just built; a cross build, which cannot run it, has none.
if(TARGET qorimg AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT QOR_SANITIZE)
  set(QOR_MAN_PAGE ${PROJECT_BINARY_DIR}/man/qorimg.1)
  add_custom_command(
    OUTPUT ${QOR_MAN_PAGE} ${QOR_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -DQORIMG=$<TARGET_FILE:qorimg> -DOUT=${QOR_MAN_PAGE}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/gen_man_page.cmake
    DEPENDS qorimg ${PROJECT_SOURCE_DIR}/cmake/gen_man_page.cmake
    COMMENT "Writing the man page of qorimg"
    VERBATIM)
  add_custom_target(qorimg_man_page ALL DEPENDS ${QOR_MAN_PAGE})
  install(FILES ${QOR_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()

install(EXPORT QORImagingTargets NAMESPACE QORImaging:: DESTINATION ${QOR_CMAKE_PACKAGE_DIR}
        COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QORImagingConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QORImagingConfig.cmake INSTALL_DESTINATION ${QOR_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QORImagingConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QORImagingConfig.cmake
              ${PROJECT_BINARY_DIR}/QORImagingConfigVersion.cmake
        DESTINATION ${QOR_CMAKE_PACKAGE_DIR} COMPONENT dev)

file(RELATIVE_PATH QOR_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QOR_PC_TO_PREFIX "${QOR_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorimaging.pc.in ${PROJECT_BINARY_DIR}/qorimaging.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorimaging.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)

# The licence: share/doc/QORImaging/LICENSE for `cmake --install` (component doc, which no
# package takes); each Debian package has its own copyright file instead (below).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

# Installed into a folder the loader searches (/usr, /usr/local) as root, the loader's cache is
# brought up to date, so that the programs start at once. Not for a staged install (DESTDIR, or
# the packages, whose own scripts do it).
if(NOT WIN32)
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "" AND CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
      execute_process(COMMAND id -u OUTPUT_VARIABLE qor_uid OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
      find_program(qor_ldconfig ldconfig PATHS /sbin /usr/sbin)
      if(qor_uid STREQUAL "0" AND qor_ldconfig)
        message(STATUS "Running ldconfig")
        execute_process(COMMAND ${qor_ldconfig})
      endif()
    endif()]] COMPONENT runtime)
endif()

if(PROJECT_IS_TOP_LEVEL AND NOT WIN32)
  # Set up at the end of the top folder, so that the components of every install rule are known
  # (the Python package's among them).
  macro(qor_cpack_setup)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME qorimaging)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_VENDOR "QORImaging developers")
    # Each package's description: its first line is the summary (so no CPack-wide summary, which
    # would be put before it).
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER
        "QORImaging developers <maintainers@users.noreply.c-seed-595520a4.example>")
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    get_cmake_property(qor_components COMPONENTS)
    set(CPACK_COMPONENTS_ALL runtime dev tools)
    if(python IN_LIST qor_components)
      list(APPEND CPACK_COMPONENTS_ALL python)
    endif()
    # The run-time packages of the system libraries linked (dpkg-shlibdeps finds them), and each
    # package's dependency on the libraries at exactly this version.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqorimaging${PROJECT_VERSION_MAJOR})
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # the shlibs file (only the runtime has libraries)
    set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Still-image operations library
QORImaging: blur, smoothing and sharpening, morphology, colour-space conversions, tone,
resizing, rotation, warps, borders and alpha compositing, EXIF reading, YV12 frames.

This package holds the shared libraries: libQORImaging and its image-object, log,
plane, media-information and memory-pool libraries.")
    set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqorimaging-dev)
    set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
    set(CPACK_COMPONENT_DEV_DEPENDS runtime)
    set(CPACK_DEBIAN_DEV_DESCRIPTION "Still-image operations library (development files)
QORImaging's C headers, the libraries' link names, the CMake package
(find_package(QORImaging)) and the pkg-config file (qorimaging).")
    set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qorimaging-tools)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
    set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
    set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Still-image operations library (command-line program)
qorimg runs QORImaging's operations on image files, one file or many at once;
`qorimg demo` writes a web page of every command's results. With its man page
and the resize worker DarorOvuv.exe.")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qorimaging)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
    set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Still-image operations library (Python 3)
QORImaging's operations for Python 3, on NumPy arrays.")
    # Each package's copyright file, for the packages only (EXCLUDE_FROM_ALL).
    foreach(component IN LISTS CPACK_COMPONENTS_ALL)
      string(TOUPPER ${component} upper)
      install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
              COMPONENT ${component} EXCLUDE_FROM_ALL)
    endforeach()
    # cpack fails rather than write packages without their dependencies.
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/QorCPackChecks.cmake)
    include(CPack)
  endmacro()
  cmake_language(DEFER CALL qor_cpack_setup)
endif()
