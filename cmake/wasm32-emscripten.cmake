# WebAssembly with Debian's emscripten (emcc 3.1.6): the library, the JavaScript package
# (wasm/) and the same-bytes test, run under Node (cmake/QorWasm.cmake says what is built).
#   cmake -S . -B build-wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-emscripten.cmake
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
set(QOR_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Emscripten's folder")
include(${QOR_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript passes at link time (the optimiser, the minifier) need Debian's acorn, which
# Node finds only through NODE_PATH: every link runs with it set.
set(QOR_NODE_MODULES /usr/share/nodejs CACHE PATH "Node modules of the system (acorn)")
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QOR_NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QOR_NODE_MODULES})

# Test programs run under Node. They instantiate their .wasm synchronously from the file (see
# cmake/QorWasm.cmake), so Node's own fetch, which cannot read a file path, is never asked.
find_program(QOR_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QOR_NODE} CACHE FILEPATH "Runs the test programs" FORCE)
