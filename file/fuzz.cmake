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

# The image-object stand-in with its codecs and the OS layer, built into the fuzz targets below
# that load pictures, so that they carry the fuzzer's coverage instrumentation.
set(qor_fuzz_bitmap_sources
    ${PROJECT_SOURCE_DIR}/platform/os/process_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/os/files_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/os/text_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/zq_bitmap.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/exif_edit.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_bmp.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_jpeg_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_png_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_tiff_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/bitmap/codec_gif_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/codec/jpeg_linux.cpp
    ${PROJECT_SOURCE_DIR}/platform/codec/png_linux.cpp)

# GetExifInfo end to end (thumbnail file, decode, clean-up), with the image-object stand-in and
# the OS layer built in.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
  add_executable(exif_export_fuzz
    ${PROJECT_SOURCE_DIR}/file/exif_export_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/file/exif_export.cpp
    ${PROJECT_SOURCE_DIR}/file/jpeg_exif_reader.cpp
    ${qor_fuzz_bitmap_sources})
  target_include_directories(exif_export_fuzz PRIVATE ${PROJECT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(exif_export_fuzz PRIVATE QOR_BUILDING_QORImaging
                             QOR_BUILDING_ZQ_Bitmap)
  target_compile_options(exif_export_fuzz PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(exif_export_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(exif_export_fuzz PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF GIF::GIF)
endif()

# ImageLoad, one target per format (image_load_<format>_fuzz), over the image-object stand-in and
# its codecs built once with the fuzzer's instrumentation. Seeds: platform/bitmap/fuzz_seeds/.
# tools/setup.sh runs each briefly in its sanitizer stage (see fuzz_image_loads there).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
  add_library(image_load_fuzz_objects OBJECT
    ${qor_fuzz_bitmap_sources})
  target_include_directories(image_load_fuzz_objects PRIVATE ${PROJECT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(image_load_fuzz_objects PRIVATE QOR_BUILDING_ZQ_Bitmap)
  target_link_libraries(image_load_fuzz_objects PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF GIF::GIF)
  target_compile_options(image_load_fuzz_objects PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  foreach(format bmp gif jpeg png tiff)
    add_executable(image_load_${format}_fuzz
      ${PROJECT_SOURCE_DIR}/platform/bitmap/image_load_fuzz.cpp
      $<TARGET_OBJECTS:image_load_fuzz_objects>)
    target_include_directories(image_load_${format}_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/include)
    target_compile_definitions(image_load_${format}_fuzz PRIVATE QOR_BUILDING_ZQ_Bitmap
                               QOR_FUZZ_FORMAT="${format}")
    target_compile_options(image_load_${format}_fuzz PRIVATE
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
    target_link_options(image_load_${format}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(image_load_${format}_fuzz PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF GIF::GIF
                          Threads::Threads)
  endforeach()
endif()
