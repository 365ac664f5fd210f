# The Dask layer of the Python package (python/qorimaging/dask): staged into the package's
# staging folder beside the rest, so that the package's install carries it too.
if(NOT TARGET qorimaging_python)
  return()
endif()
file(GLOB qor_dask_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/qorimaging/dask/*.py)
set(qor_dask_stage ${PROJECT_BINARY_DIR}/python/qorimaging/dask)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/qorimaging_dask.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qor_dask_stage}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qor_dask_sources} ${qor_dask_stage}
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/qorimaging_dask.stamp
  DEPENDS ${qor_dask_sources}
  COMMENT "Staging the Python package's Dask layer qorimaging.dask"
  VERBATIM)
add_custom_target(qorimaging_dask ALL DEPENDS ${PROJECT_BINARY_DIR}/qorimaging_dask.stamp)
add_dependencies(qorimaging_dask qorimaging_python)
