# cmake --install: the public headers (with the generated version header), the shared libraries
# with their sonames, qorimg and the resize worker, the CMake package and the pkg-config file.
# `cpack` (from a build on its own, not inside a host's project) makes the Debian package.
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
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qorimaging
                  ${QOR_GENERATED_INCLUDE}/qorimaging
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
foreach(program qorimg DarorOvuv)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT QORImagingTargets NAMESPACE QORImaging:: DESTINATION ${QOR_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QORImagingConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QORImagingConfig.cmake INSTALL_DESTINATION ${QOR_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QORImagingConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QORImagingConfig.cmake
              ${PROJECT_BINARY_DIR}/QORImagingConfigVersion.cmake
        DESTINATION ${QOR_CMAKE_PACKAGE_DIR})

file(RELATIVE_PATH QOR_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QOR_PC_TO_PREFIX "${QOR_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorimaging.pc.in ${PROJECT_BINARY_DIR}/qorimaging.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorimaging.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(PROJECT_IS_TOP_LEVEL AND NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME qorimaging)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "QORImaging developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "Still-image operations library with its image-object library and the qorimg command")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "QORImaging developers <qorimaging@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # The run-time packages of the system libraries linked (dpkg-shlibdeps finds them).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
  include(CPack)
endif()
