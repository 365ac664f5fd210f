# The Python package `qorimaging` (python/). The target qorimaging_python stages it into
# build/python: its sources, the C signatures generated from the headers and the export table,
# the help texts of the built qorimg, and where the shared libraries lie; from there
# `pip install --no-build-isolation build/python` works offline. `cmake --install` puts it
# (COMPONENT python; it needs python3-numpy) where the prefix's Python finds it:
# <prefix>/lib/python3/dist-packages for /usr (Debian's own folder), else
# <prefix>/lib/python3.X/dist-packages (on Debian's sys.path for /usr/local; for another prefix add
# it to PYTHONPATH), or QOR_PYTHON_DIR relative to the prefix. The installed package finds the
# libraries relative to itself, so the prefix stays movable.
# Left out of sanitizer builds: the package loads the libraries into an uninstrumented python3.
if(NOT PROJECT_IS_TOP_LEVEL OR NOT TARGET qorimg OR WIN32 OR CMAKE_CROSSCOMPILING OR QOR_SANITIZE)
  return()
endif()
if(EXISTS /usr/bin/python3)
  set(qor_python_default /usr/bin/python3)  # Debian's, with its numpy (not a pyenv one on PATH)
else()
  find_program(qor_python_default NAMES python3)
endif()
set(QOR_PYTHON "${qor_python_default}" CACHE FILEPATH "Python that stages and runs the package")
set(QOR_PYTHON_DIR "" CACHE STRING "Install folder of the Python package, relative to the prefix")
if(NOT QOR_PYTHON)
  message(STATUS "QORImaging: no python3, the Python package is left out")
  return()
endif()
execute_process(COMMAND ${QOR_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                OUTPUT_VARIABLE qor_python_version OUTPUT_STRIP_TRAILING_WHITESPACE)

set(qor_python_stage ${PROJECT_BINARY_DIR}/python)
file(GLOB qor_python_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/qorimaging/*.py
     ${PROJECT_SOURCE_DIR}/python/qorimaging/py.typed)
file(GLOB qor_python_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/qorimaging/*.h)
add_custom_command(
  OUTPUT ${qor_python_stage}/stamp
  COMMAND ${QOR_PYTHON} ${PROJECT_SOURCE_DIR}/python/stage_package.py
          --source ${PROJECT_SOURCE_DIR}/python --out ${qor_python_stage}
          --include ${PROJECT_SOURCE_DIR}/include --table ${PROJECT_SOURCE_DIR}/frame/export_table.tsv
          --qorimg $<TARGET_FILE:qorimg> --libdir $<TARGET_FILE_DIR:QORImaging>
          --version ${PROJECT_VERSION}
  COMMAND ${CMAKE_COMMAND} -E touch ${qor_python_stage}/stamp
  DEPENDS ${qor_python_sources} ${qor_python_headers} ${PROJECT_SOURCE_DIR}/python/stage_package.py
          ${PROJECT_SOURCE_DIR}/python/setup.py ${PROJECT_SOURCE_DIR}/python/pyproject.toml
          ${PROJECT_SOURCE_DIR}/frame/export_table.tsv qorimg
  COMMENT "Staging the Python package qorimaging"
  VERBATIM)
add_custom_target(qorimaging_python ALL DEPENDS ${qor_python_stage}/stamp)

if(QOR_INSTALL)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/qor_python_install.cmake @ONLY CONTENT [[
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(folder "@QOR_PYTHON_DIR@")
if(NOT folder)
  # Debian's Python reads /usr/lib/python3/dist-packages and /usr/local/lib/python3.X/dist-packages
  # (a package build's staging prefix ends in /usr too).
  if(prefix MATCHES "/usr/?$")
    set(folder lib/python3/dist-packages)
  else()
    set(folder lib/python@qor_python_version@/dist-packages)
  endif()
endif()
file(INSTALL "@qor_python_stage@/qorimaging" DESTINATION "${prefix}/${folder}"
     PATTERN "__pycache__" EXCLUDE PATTERN "_libs" EXCLUDE)
file(RELATIVE_PATH libdir "${prefix}/${folder}/qorimaging" "${prefix}/@CMAKE_INSTALL_LIBDIR@")
file(WRITE "$ENV{DESTDIR}${prefix}/${folder}/qorimaging/_config.py"
     "# Where the shared libraries lie, relative to this folder (written by the install).\nLIBDIR = '${libdir}'\n")
message(STATUS "Python package qorimaging: ${prefix}/${folder}")
]])
  install(SCRIPT ${PROJECT_BINARY_DIR}/qor_python_install.cmake COMPONENT python)
endif()
