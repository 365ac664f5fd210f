# Fuzz target of the JPEG section reader (libFuzzer; clang only). The reader's source is built
# into the target itself so that it carries the fuzzer's coverage instrumentation.
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
#   ninja -C build-fuzz jpeg_exif_reader_fuzz
#   build-fuzz/bin/jpeg_exif_reader_fuzz -max_total_time=60 -max_len=4096 [corpus dirs]
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
  add_executable(jpeg_exif_reader_fuzz
    ${PROJECT_SOURCE_DIR}/file/jpeg_exif_reader_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/file/jpeg_exif_reader.cpp)
  target_include_directories(jpeg_exif_reader_fuzz PRIVATE ${PROJECT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(jpeg_exif_reader_fuzz PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(jpeg_exif_reader_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()

# GetExifInfo end to end (thumbnail file, decode, clean-up), with the image-object stand-in and
# the OS layer built in.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
  add_executable(exif_export_fuzz
    ${PROJECT_SOURCE_DIR}/file/exif_export_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/file/exif_export.cpp
    ${PROJECT_SOURCE_DIR}/file/jpeg_exif_reader.cpp
    ${PROJECT_SOURCE_DIR}/platform/os/process_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/os/files_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/os/text_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/zq_bitmap.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_bmp.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_jpeg_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_png_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_tiff_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_gif_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/codec/jpeg_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/codec/png_linux.cpp)
  target_include_directories(exif_export_fuzz PRIVATE ${PROJECT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(exif_export_fuzz PRIVATE QOR_BUILDING_QORImaging
                             QOR_BUILDING_ZQ_Bitmap)
  target_compile_options(exif_export_fuzz PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(exif_export_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(exif_export_fuzz PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF GIF::GIF)
endif()
