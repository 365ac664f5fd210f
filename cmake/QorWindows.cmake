# QORImaging.dll: every module, exported through a module-definition file generated from the
# export table (names at their ordinals, base 401, 504 slots), and importing the stand-ins through
# the dlltool import libraries made from their own .def files (ZQ_Bitmap, ZQ_Log and ZQ_Image by
# ordinal, QORMemoryPool and ZQ_MediaInfoLib by name).
set(QOR_MODULE_DEFINITION ${PROJECT_BINARY_DIR}/QORImaging.def)
add_custom_command(
  OUTPUT ${QOR_MODULE_DEFINITION}
  COMMAND ${CMAKE_COMMAND} -DTABLE=${QOR_EXPORT_TABLE} -DOUT=${QOR_MODULE_DEFINITION}
          -DNM=${CMAKE_NM} "-DARCHIVES=${QOR_ARCHIVE_ARG}" -DLIBRARY=QORImaging.dll
          -DPLACEHOLDER=qor_unfilled_export_slot
          -P ${PROJECT_SOURCE_DIR}/cmake/gen_module_definition.cmake
  DEPENDS ${QOR_EXPORT_TABLE} ${PROJECT_SOURCE_DIR}/cmake/gen_module_definition.cmake
          ${QOR_STATIC_MODULES}
  VERBATIM)
add_custom_target(qor_module_definition DEPENDS ${QOR_MODULE_DEFINITION})

add_library(QORImaging SHARED ${PROJECT_SOURCE_DIR}/frame/dll_main_windows.cpp)
set_target_properties(QORImaging PROPERTIES PREFIX "" LINK_DEPENDS ${QOR_MODULE_DEFINITION})
target_link_libraries(QORImaging PRIVATE
  -Wl,--whole-archive ${QOR_ARCHIVE_FILES} -Wl,--no-whole-archive Threads::Threads gdiplus)
foreach(standin ZQ_Bitmap ZQ_Log QORMemoryPool ZQ_Image ZQ_MediaInfoLib)
  if(TARGET ${standin})
    get_property(implib GLOBAL PROPERTY QOR_IMPLIB_${standin})
    target_link_libraries(QORImaging PRIVATE ${implib})
    add_dependencies(QORImaging ${standin} ${standin}_implib)
  endif()
endforeach()
add_dependencies(QORImaging ${QOR_STATIC_MODULES} qor_module_definition)
target_compile_definitions(QORImaging PRIVATE QOR_BUILDING_QORImaging)
target_include_directories(QORImaging PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(QORImaging PRIVATE ${QOR_MODULE_DEFINITION} -Wl,--no-undefined)
