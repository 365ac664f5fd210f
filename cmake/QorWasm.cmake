# The WebAssembly build (cmake/wasm32-emscripten.cmake), included by the top CMakeLists.txt in
# place of the native libraries and programs. The same sources as every platform, with Highway's
# SIMD128 target as the one vector level (as NEON on 64-bit ARM), no worker threads and no file
# codecs: browsers and Node decode pictures themselves. It makes
#   package/           the npm package qorimaging: wasm/package's ES module beside the module
#                      qorimaging_core.js + .wasm built here (`npm pack` in package/ packs it)
#   same_bytes_test    the same-bytes test, run under Node by ctest
# and ctest runs the package's own tests (wasm/test/) under Node.

# Every function may use SIMD128; browsers without it (older than 2021) do not load the module.
add_compile_options(-msimd128)
# What emscripten's C++ library lacks of C++20 (std::bit_cast).
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/wasm/src/libcxx_compat.h")

# Left out: the PNG, JPEG, TIFF and GIF codecs of the image-object library and the library's JPEG
# strip path; wasm/src/no_codecs.cpp answers for them (BMP, which needs no codec, stays).
set(QOR_WASM_LEFT_OUT
    "/platform/bitmap/codec_(png|jpeg|tiff|gif)_linux\\.cpp$|/file/file_strips_linux\\.cpp$")
add_library(qor_wasm_no_codecs STATIC ${PROJECT_SOURCE_DIR}/wasm/src/no_codecs.cpp)
target_include_directories(qor_wasm_no_codecs PRIVATE ${PROJECT_SOURCE_DIR}
                           ${PROJECT_SOURCE_DIR}/include)

# The libraries, in the native build's order (CMakeLists.txt).
qor_standin(ZQ_Log platform/log)
qor_standin(QORMemoryPool platform/memorypool)
qor_standin(ZQ_Bitmap platform/bitmap LIBS qor_wasm_no_codecs qor_platform_os)
qor_standin(ZQ_Image platform/image LIBS qor_primitives_core)
qor_standin(ZQ_MediaInfoLib platform/mediainfo LIBS qor_platform_os)
qor_module(platform/os)
include(${PROJECT_SOURCE_DIR}/cmake/QorImageModules.cmake)
qor_module(file DEPS frame ops/geometry ZQ_MediaInfoLib)
qor_module(yuv DEPS frame ZQ_Image)
get_property(QOR_ALL_MODULES GLOBAL PROPERTY QOR_MODULES)
set(QOR_WASM_LIBRARIES ${QOR_ALL_MODULES} ZQ_Bitmap ZQ_Log ZQ_Image QORMemoryPool ZQ_MediaInfoLib)

# What JavaScript calls: the export table's 53 functions, the image-object functions, the
# bridge's own (wasm/src/bridge.cpp) and the allocator.
file(STRINGS ${PROJECT_SOURCE_DIR}/frame/export_table.tsv table_lines REGEX "^[0-9]")
set(QOR_WASM_EXPORTS "")
foreach(line IN LISTS table_lines)
  string(REGEX MATCH "^[0-9]+\t([A-Za-z0-9_]+)" matched "${line}")
  list(APPEND QOR_WASM_EXPORTS "\"_${CMAKE_MATCH_1}\"")
endforeach()
list(LENGTH QOR_WASM_EXPORTS export_count)
if(NOT export_count EQUAL 53)
  message(FATAL_ERROR "frame/export_table.tsv lists ${export_count} exports, not 53")
endif()
foreach(name ImageCreate ImageDestroy ImageAllocate ImageGetBits ImageGetPitch ImageGetBitCount
             ImageGetWidth ImageGetHeight ImageGetHeader ImageFill ImageSetContent ImageReset
             qorjs_begin qorjs_last_line qorjs_swap_rows_red_blue qorjs_heap_in_use
             qorjs_variant_name qorjs_fit_to_box malloc free)
  list(APPEND QOR_WASM_EXPORTS "\"_${name}\"")
endforeach()
string(JOIN "," exports_json ${QOR_WASM_EXPORTS})
set(QOR_WASM_EXPORTS_FILE ${PROJECT_BINARY_DIR}/wasm_exports.json)
file(WRITE ${QOR_WASM_EXPORTS_FILE} "[${exports_json}]\n")

# The module: an ES module factory (createQorModule) and its .wasm, for browsers, workers and
# Node. The package hands it the .wasm's bytes itself (wasm/package/qorimaging.js), in Node and
# in browsers alike, so the loader never fetches. Memory grows on demand up to 2 GiB; an
# allocation beyond it fails as it would natively instead of ending the module.
set(QOR_WASM_PACKAGE ${PROJECT_BINARY_DIR}/package)
add_executable(qorimaging_core ${PROJECT_SOURCE_DIR}/wasm/src/bridge.cpp
                               ${PROJECT_SOURCE_DIR}/frame/dll_main.cpp)
target_include_directories(qorimaging_core PRIVATE ${PROJECT_SOURCE_DIR}
                           ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(qorimaging_core PRIVATE ${QOR_WASM_LIBRARIES})
target_link_options(qorimaging_core PRIVATE
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createQorModule -sENVIRONMENT=web,worker
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648 -sABORTING_MALLOC=0 -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=@${QOR_WASM_EXPORTS_FILE} -sEXPORTED_RUNTIME_METHODS=[]
  -sINCOMING_MODULE_JS_API=[wasmBinary,print,printErr])
set_target_properties(qorimaging_core PROPERTIES SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${QOR_WASM_PACKAGE}
                      LINK_DEPENDS ${QOR_WASM_EXPORTS_FILE})

# The package: the module beside the hand-written ES module, its declarations and package.json.
file(GLOB QOR_WASM_PACKAGE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/wasm/package/*)
set(package_outputs "")
foreach(source IN LISTS QOR_WASM_PACKAGE_SOURCES)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${QOR_WASM_PACKAGE}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${QOR_WASM_PACKAGE}/${name}
                     DEPENDS ${source} VERBATIM)
  list(APPEND package_outputs ${QOR_WASM_PACKAGE}/${name})
endforeach()
add_custom_target(qorimaging_package ALL DEPENDS ${package_outputs} qorimaging_core)

# The demo page (wasm/demo) with the sample picture, beside the package: serve the build folder
# and open demo/index.html.
set(demo_outputs "")
file(GLOB QOR_WASM_DEMO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/wasm/demo/*)
foreach(source IN LISTS QOR_WASM_DEMO_SOURCES ITEMS ${PROJECT_SOURCE_DIR}/cli/demo/sample.jpg)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/demo/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/demo/${name}
                     DEPENDS ${source} VERBATIM)
  list(APPEND demo_outputs ${PROJECT_BINARY_DIR}/demo/${name})
endforeach()
add_custom_target(qorimaging_demo ALL DEPENDS ${demo_outputs} qorimaging_package)

if(QOR_BUILD_TESTS)
  enable_testing()
  # Node programs that read their .wasm at start-up, synchronously, and files by real paths.
  set(node_program_options -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sNODERAWFS=1
      -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648)
  add_library(qor_testkit STATIC ${PROJECT_SOURCE_DIR}/tests/testkit/testkit.cpp)
  target_include_directories(qor_testkit PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(qor_testkit PUBLIC GTest::gtest ZQ_Bitmap ZQ_Log qor_platform_os)
  add_executable(same_bytes_test ${PROJECT_SOURCE_DIR}/tests/same_bytes/same_bytes_test.cpp)
  target_link_libraries(same_bytes_test PRIVATE ${QOR_WASM_LIBRARIES} qor_testkit
                        GTest::gtest_main)
  target_link_options(same_bytes_test PRIVATE ${node_program_options})
  target_compile_definitions(same_bytes_test PRIVATE
                             QOR_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME same_bytes_test COMMAND same_bytes_test)
  set_tests_properties(same_bytes_test PROPERTIES LABELS same_bytes)
  # The package under Node: every command against the committed digests, errors, memory.
  add_test(NAME wasm_package_test
           COMMAND ${QOR_NODE} ${PROJECT_SOURCE_DIR}/wasm/test/package_test.mjs ${QOR_WASM_PACKAGE})
  set_tests_properties(wasm_package_test PROPERTIES LABELS wasm)
  # The demo page in headless chromium: a blur of the sample, its pixels and a screenshot.
  find_program(QOR_CHROMIUM chromium)
  if(QOR_CHROMIUM)
    add_test(NAME wasm_demo_browser_test
             COMMAND ${CMAKE_COMMAND} -E env CHROMIUM=${QOR_CHROMIUM}
                     ${QOR_NODE} ${PROJECT_SOURCE_DIR}/wasm/test/demo_test.mjs ${PROJECT_BINARY_DIR}
                     ${PROJECT_BINARY_DIR}/demo-test.png)
    set_tests_properties(wasm_demo_browser_test PROPERTIES LABELS wasm)
  endif()
endif()
