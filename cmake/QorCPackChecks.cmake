# Read by cpack before it makes the packages: without dpkg-shlibdeps (Debian's dpkg-dev) CPack
# would write packages that name none of the system libraries they need.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(QOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT QOR_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps was not found: the packages would not name the system "
            "libraries they need. Install the package dpkg-dev (sudo apt-get install dpkg-dev).")
  endif()
endif()
