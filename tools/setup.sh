#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and runs the demo or every test. With no
# argument (or an unknown one) it prints the usage and exits 2: the long test run is asked for by
# name.
#   tools/setup.sh demo   build and run `qorimg demo` (writes out/demo/index.html)
#   tools/setup.sh test   build and run every test: format check, Release, exported-symbol
#                         check, install and consume (cmake --install, the C example through the
#                         CMake package, pkg-config and add_subdirectory, the Debian packages,
#                         the installed demo),
#                         AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer on the
#                         concurrency tests, then the Windows, ARM and WebAssembly stages below
#   tools/setup.sh bench  build the benchmarks with their peers (OpenCV, libvips, Pillow), and
#                         the WebAssembly package's against opencv.js and wasm-vips (from npm)
#   tools/setup.sh windows  cross-build the Windows DLLs and programs (mingw-w64) into build-win
#                         and run their tests under Wine, headless
#   tools/setup.sh arm64  cross-build for 64-bit ARM into build-arm64 and run the tests under qemu
#   tools/setup.sh python  build, install into a scratch prefix and run the Python package's tests
#   tools/setup.sh wasm   build the WebAssembly package into build-wasm (emscripten), run its
#                         tests under Node and the demo page's test in headless chromium, pack it
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/setup.sh demo|test|bench|windows|arm64|python|wasm"
case "${1:-}" in
  demo | test | bench | windows | arm64 | python | wasm) mode="$1" ;;
  *)
    # The long test run is asked for by name only.
    echo "$usage" >&2
    exit 2
    ;;
esac
jobs="$(nproc)"

packages=(cmake ninja-build g++ pkg-config libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
          libgtest-dev libhwy-dev ccache clang-format binutils dpkg-dev)
# The Python package (python/): Debian's numpy; its tests with pytest and Pillow, pip offline.
python_packages=(python3-numpy python3-pytest python3-pil python3-pip python3-setuptools)
if [[ "$mode" == python || "$mode" == test || "$mode" == bench ]]; then
  packages+=("${python_packages[@]}")
fi
if [[ "$mode" == bench ]]; then
  packages+=(python3-opencv python3-skimage)  # bench/python_bench.py's peers
fi
if [[ "$mode" == bench || "$mode" == test ]]; then
  # The test command compiles the benchmarks, peers included, and runs each for a moment.
  packages+=(libbenchmark-dev libopencv-dev libvips-dev clang)
fi
if [[ "$mode" == bench ]]; then
  packages+=(libvips-tools imagemagick python3-pil)
fi
if [[ "$mode" == python || "$mode" == test ]]; then
  # The Dask layer (python/qorimaging/dask) and its tests, run in the Python stage.
  packages+=(python3-dask python3-distributed python3-zarr python3-tifffile)
fi
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine64 wine
                  googletest)
if [[ "$mode" == windows || "$mode" == test ]]; then
  packages+=("${windows_packages[@]}")
fi
# 64-bit ARM: the cross compiler, qemu-user, and the libraries for arm64 (Debian multiarch).
arm64_packages=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user libc6:arm64
                libstdc++6:arm64 libpng-dev:arm64
                libjpeg62-turbo-dev:arm64 libtiff-dev:arm64 libgif-dev:arm64)
if [[ "$mode" == arm64 || "$mode" == test ]]; then
  packages+=("${arm64_packages[@]}")
fi
# WebAssembly: Debian's emscripten, Node for the tests, chromium for the demo page's test.
wasm_packages=(emscripten nodejs chromium chromium-driver)
if [[ "$mode" == wasm || "$mode" == test || "$mode" == bench ]]; then
  packages+=("${wasm_packages[@]}")
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [[ "${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

configure() {  # folder, extra cmake arguments...
  local folder="$1"
  shift
  cmake -S . -B "$folder" -G Ninja "$@" > /dev/null
}

# Install and consume, as a user would: `cmake --install` of build/ into a scratch prefix, the C
# example built against it through the CMake package and through pkg-config and run; the example
# built with the sources inside its own project (add_subdirectory); no installed file holding a
# path of the source or build tree; the Debian packages made by cpack, each one's Depends
# printed, the runtime and -dev packages unpacked into a scratch root and the example built
# against them and run, then the tools package added. The installed qorimg runs its demo from
# another folder and the resize worker it finds beside itself.
consume_stage() {
  local scratch picture
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/qor-consume.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  picture=cli/demo/sample.jpg
  run_example() {  # program, label
    "$1" "$picture" "$scratch/$2.png" 3
    [[ -s "$scratch/$2.png" ]] || { echo "setup: the example ($2) wrote nothing"; exit 1; }
  }
  check_example() {  # prefix, label
    local prefix="$1" label="$2" pcdir libdir
    cmake -S examples -B "$scratch/$label-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
    cmake --build "$scratch/$label-cmake" > /dev/null
    run_example "$scratch/$label-cmake/blur" "$label-cmake"
    pcdir="$(dirname "$(find "$prefix" -name qorimaging.pc -print -quit)")"
    libdir="$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir qorimaging)"
    [[ -e "$libdir/libQORImaging.so.1" ]] ||
      { echo "setup: pkg-config's libdir $libdir holds no libQORImaging.so.1 ($label)"; exit 1; }
    # shellcheck disable=SC2046  # the flags are separate words
    cc -std=c11 -Wall -Wextra -Werror examples/blur.c -o "$scratch/$label-blur" \
      $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs qorimaging) -Wl,-rpath,"$libdir"
    run_example "$scratch/$label-blur" "$label-pkg-config"
  }
  check_tools() {  # prefix, label
    local prefix="$1" label="$2" demo
    "$prefix/bin/qorimg" --version
    "$prefix/bin/qorimg" fit "$picture" "$scratch/$label-fit.png" --box 64x64 --out-of-process
    [[ -s "$scratch/$label-fit.png" ]] || { echo "setup: installed worker ($label) failed"; exit 1; }
    [[ -s "$prefix/share/man/man1/qorimg.1.gz" ]] ||
      { echo "setup: no man page ($label)"; exit 1; }
    # The demo, run from a folder far from the sources, with steps reading each of its pictures.
    demo="$scratch/$label-demo"
    (cd "$scratch" && "$prefix/bin/qorimg" demo --out "$demo" --only convert,compose,exif > /dev/null)
    for file in index.html sample.png compose.png exif-thumbnail.png; do
      [[ -s "$demo/$file" ]] || { echo "setup: the installed demo ($label) wrote no $file"; exit 1; }
    done
  }
  check_no_build_path() {  # folder
    local found
    found="$(grep -rlF -e "$PWD" "$1" || true)"
    if [[ -n "$found" ]]; then
      echo "setup: installed files hold the path $PWD:"; echo "$found"; exit 1
    fi
  }
  cmake --install build --prefix "$scratch/prefix" > /dev/null
  check_no_build_path "$scratch/prefix"
  check_example "$scratch/prefix" install
  check_tools "$scratch/prefix" install
  cmake -S examples/subproject -B "$scratch/subproject" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    > /dev/null
  cmake --build "$scratch/subproject" -j "$jobs" > /dev/null
  run_example "$scratch/subproject/blur" subproject
  rm -rf build/package
  (cd build && cpack > /dev/null)
  local package multiarch
  multiarch="$(gcc -print-multiarch)"
  for package in build/package/*.deb; do
    dpkg-deb --field "$package" Package Version Depends
    echo
  done
  for package in libqorimaging1 libqorimaging-dev qorimaging-tools; do
    [[ -e "$(echo build/package/"${package}"_*.deb)" ]] ||
      { echo "setup: cpack made no $package package"; exit 1; }
  done
  dpkg-deb -x build/package/libqorimaging1_*.deb "$scratch/root"
  dpkg-deb -x build/package/libqorimaging-dev_*.deb "$scratch/root"
  [[ -e "$scratch/root/usr/lib/$multiarch/libQORImaging.so.1" ]] ||
    { echo "setup: the libraries are not in usr/lib/$multiarch"; exit 1; }
  check_example "$scratch/root/usr" deb
  dpkg-deb -x build/package/qorimaging-tools_*.deb "$scratch/root"
  for package in build/package/*.deb; do
    dpkg-deb -x "$package" "$scratch/root"
    package="$(dpkg-deb --field "$package" Package)"
    [[ -s "$scratch/root/usr/share/doc/$package/copyright" ]] ||
      { echo "setup: $package has no copyright file"; exit 1; }
  done
  check_no_build_path "$scratch/root"
  check_tools "$scratch/root/usr" deb
  rm -rf "$scratch"
  trap - EXIT
}

# The Python package: installed with the rest (cmake --install, its part being COMPONENT python)
# into a scratch prefix, its tests run by Debian's python3 from a folder outside the sources with
# only that prefix's package folder on the path and the installed qorimg to compare with; then
# `pip install --no-build-isolation` of the staged package in build/python, offline, imported.
python_stage() {
  local scratch site source="$PWD"
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/qor-python.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  cmake --build build --target qorimaging_python qorimaging_dask > /dev/null
  cmake --install build --prefix "$scratch/prefix" > "$scratch/install.log"
  site="$(sed -n 's/^-- Python package qorimaging: //p' "$scratch/install.log")"
  [[ -f "$site/qorimaging/__init__.py" ]] || { echo "setup: the Python package was not installed"; exit 1; }
  (cd "$scratch" && PYTHONPATH="$site" QORIMG="$scratch/prefix/bin/qorimg" \
     QOR_SOURCE_DIR="$source" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
     "$source/python/tests")
  /usr/bin/python3 -m pip install -q --no-build-isolation --no-index --no-deps \
    --root-user-action=ignore --target "$scratch/pip" build/python
  (cd "$scratch" && PYTHONPATH="$scratch/pip" /usr/bin/python3 -c \
     'import numpy, qorimaging; assert qorimaging.blur(numpy.zeros((4, 4, 3), "uint8"), 1).shape == (6, 6, 3)')
  rm -rf "$scratch"
  trap - EXIT
}

# The Windows stage: cross-build with mingw-w64 and run ctest with Wine as the emulator in a
# throw-away prefix. Wine's background processes (services, the desktop) would hold each test's
# output pipe open, so the prefix is booted and a keeper program holds the desktop before ctest,
# outside it, and everything is stopped and removed at the end.
windows_stage() {
  export WINEPREFIX WINEDEBUG=-all LANG=C.UTF-8 \
         WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/qor-wineprefix.XXXXXX")"
  ready="$WINEPREFIX.ready"
  keeper_pid=""
  windows_cleanup() {
    [[ -n "$keeper_pid" ]] && kill "$keeper_pid" 2> /dev/null || true
    wineserver -k 2> /dev/null || true
    # The server's folder is named after the prefix's device and inode.
    if [[ -d "$WINEPREFIX" ]]; then
      local server folder
      server="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
      for folder in "${TMPDIR:-/tmp}"/wine-*/"$server" /tmp/wine-*/"$server"; do
        if [[ -d "$folder" ]]; then
          rm -rf "$folder"
          rmdir "$(dirname "$folder")" 2> /dev/null || true
        fi
      done
    fi
    rm -rf "$WINEPREFIX" "$ready"
  }
  trap windows_cleanup EXIT
  configure build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON -DQOR_BUILD_TESTS=ON
  cmake --build build-win -j "$jobs" --target wine_desktop_keeper
  # Boot the prefix and open the desktop while the rest builds.
  (
    wineserver -p
    wine wineboot -i
    touch "$ready"
    exec wine build-win/bin/wine_desktop_keeper.exe 1800
  ) < /dev/null > /dev/null 2>&1 &
  keeper_pid=$!
  cmake --build build-win -j "$jobs"
  bash tools/check_levels.sh --objdump x86_64-w64-mingw32-objdump build-win/bin/*.dll
  for _ in $(seq 120); do [[ -e "$ready" ]] && break; sleep 1; done
  ctest --test-dir build-win -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
  windows_cleanup
  trap - EXIT
}

# The 64-bit ARM stage: cross-build with g++-aarch64-linux-gnu and run every test program under
# qemu-user. Programs the tests start (qorimg, the resize worker) run through the kernel's
# binfmt_misc handler for ARM executables, registered here when the machine lets us. They run on
# Debian's arm64 run-time (multiarch), so no loader prefix for qemu.
arm64_stage() {
  unset QEMU_LD_PREFIX
  local binfmt=/proc/sys/fs/binfmt_misc
  if [[ ! -e "$binfmt/register" ]]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2> /dev/null || true
  fi
  if [[ -w "$binfmt/register" && ! -e "$binfmt/qemu-aarch64" ]]; then
    printf '%s' ':qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64:' \
      > "$binfmt/register" || true
  fi
  configure build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON -DQOR_BUILD_TESTS=ON
  cmake --build build-arm64 -j "$jobs"
  bash tools/check_levels.sh --objdump aarch64-linux-gnu-objdump build-arm64/lib/*.so
  # qemu-user 7.2 aborts (an assertion in its own vCPU set-up) when the forked child of a
  # multi-threaded program starts a thread: the fork tests are left to native machines.
  local skipped='PoolThreads.ForkChildUsesThePoolAfterItsParent' excluded='PoolProcess.ForkChild'
  if [[ ! -e "$binfmt/qemu-aarch64" ]] || ! grep -qx enabled "$binfmt/qemu-aarch64"; then
    echo "setup: no binfmt_misc handler for ARM programs here: the tests that start qorimg or the"
    echo "setup: resize worker are left out"
    skipped+=':ResizeWorker.*' excluded='^(PoolProcess|Qorimg)'
  fi
  GTEST_FILTER="-$skipped" ctest --test-dir build-arm64 -j "$jobs" --output-on-failure \
    --timeout 900 --no-tests=error -E "$excluded"
}

# The ImageLoad fuzz targets (built by the clang stage, with the address and undefined behaviour
# checkers), each run for 20 seconds from its committed seeds with a memory cap: a file that makes
# the loader take more than 256 MiB at once is a find, as is any fault. The longest input each
# target makes keeps its format's largest real expansion under that cap (see the decoders).
# New inputs and finds go to build-clang/fuzz/, never into the seed folders.
fuzz_image_loads() {
  local entry format max_len log
  for entry in bmp:224 gif:16384 jpeg:6144 png:6144 tiff:1800; do
    format="${entry%:*}" max_len="${entry#*:}" log="build-clang/fuzz/$format.log"
    mkdir -p "build-clang/fuzz/$format"
    build-clang/bin/image_load_${format}_fuzz -max_total_time=20 -max_len="$max_len" \
      -malloc_limit_mb=256 -rss_limit_mb=512 -timeout=10 \
      -artifact_prefix="build-clang/fuzz/$format-" "build-clang/fuzz/$format" \
      "platform/bitmap/fuzz_seeds/$format" > "$log" 2>&1 ||
      { tail -n 60 "$log"; echo "setup: image_load_${format}_fuzz found a fault (see $log)"; exit 1; }
  done
}

# The WebAssembly stage: the same sources built with emscripten (cmake/wasm32-emscripten.cmake
# handles Node's module path for emcc and how the tests load their module), the same-bytes test
# and the package's tests under Node, the demo page in headless chromium (its screenshot kept as
# build-wasm/demo-test.png), the package against the native qorimg, then `npm pack` writes
# build-wasm/qorimaging-VERSION.tgz, which is installed into a scratch project and called.
wasm_build() {
  if ! command -v npm > /dev/null; then  # Debian's nodejs leaves npm to a package of its own
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
  fi
  configure build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-emscripten.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON -DQOR_BUILD_TESTS=ON
  cmake --build build-wasm -j "$jobs"
}
wasm_stage() {
  wasm_build
  ctest --test-dir build-wasm --output-on-failure --timeout 600 --no-tests=error
  # Every picture command of the package against the native qorimg (built by the test command's
  # Release stage), byte for byte.
  if [[ -x build/bin/qorimg ]]; then
    node wasm/test/qorimg_test.mjs build-wasm/package build/bin/qorimg | tail -1
  else
    echo "setup: no native build/bin/qorimg: the package is not compared with qorimg"
  fi
  rm -f build-wasm/qorimaging-*.tgz
  (cd build-wasm/package && npm_config_update_notifier=false npm pack --silent --pack-destination ..)
  # Installed from the tarball into a scratch project, as a user would, and called.
  local scratch tarball
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/qor-npm.XXXXXX")"
  tarball="$(realpath build-wasm/qorimaging-*.tgz)"
  (cd "$scratch" && echo '{"type": "module"}' > package.json &&
    npm_config_update_notifier=false npm install --silent --offline --no-audit --no-fund "$tarball" &&
    node --input-type=module -e "import { blur } from 'qorimaging';
      const out = blur({ data: new Uint8ClampedArray(64), width: 4, height: 4 }, { radius: 2 });
      if (out.width !== 8) throw new Error('the installed package gave ' + out.width);")
  rm -rf "$scratch"
  printf 'setup: build-wasm/%s; the .wasm is %d bytes, %d compressed (gzip -9)\n' \
    "$(basename build-wasm/qorimaging-*.tgz)" "$(stat -c %s build-wasm/package/qorimaging_core.wasm)" \
    "$(gzip -9 -c build-wasm/package/qorimaging_core.wasm | wc -c)"
}

# A stage's heading, with the minutes and seconds since the command started.
stage() {
  printf '== %s (at %dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

case "$mode" in
  demo)
    configure build -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF
    cmake --build build -j "$jobs"
    ./build/bin/qorimg demo
    ;;
  test)
    stage "format check"
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    stage "Release build and tests"
    # Tests on whatever an earlier `demo` left in the cache.
    configure build -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON -DQOR_BUILD_TESTS=ON
    cmake --build build -j "$jobs"
    ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
    stage "clang build with warnings as errors, and the tests again"
    configure build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON -DQOR_BUILD_TESTS=ON
    cmake --build build-clang -j "$jobs"
    ctest --test-dir build-clang -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
    stage "benchmarks: built with warnings as errors, each run for a moment"
    configure build-bench -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=ON \
      -DQOR_WERROR=ON
    cmake --build build-bench -j "$jobs"
    for program in build-bench/bench/*_bench; do
      "$program" --benchmark_min_time=0.0001 --benchmark_repetitions=1 > "$program.log" 2>&1 ||
        { cat "$program.log"; echo "setup: $program failed"; exit 1; }
    done
    stage "exported symbols and imported libraries"
    unexpected="$(nm -D --defined-only --format=posix build/lib/libQORImaging.so | awk '{print $1}' |
      grep -v -x -F -f <(awk -F'\t' '!/^#/ {print $2}' frame/export_table.tsv) |
      grep -v -x -E '_init|_fini|_edata|_end|__bss_start' || true)"
    if [[ -n "$unexpected" ]]; then
      echo "setup: libQORImaging.so exports names outside the export table:"; echo "$unexpected"
      exit 1
    fi
    # The host's libraries (our stand-ins), the codecs of the file path and the C++ run-time.
    needed="$(objdump -p build/lib/libQORImaging.so | awk '$1 == "NEEDED" {print $2}' | LC_ALL=C sort | tr '\n' ' ')"
    expected="libQORMemoryPool.so.1 libZQ_Bitmap.so.1 libZQ_Image.so.1 libZQ_Log.so.1 \
libZQ_MediaInfoLib.so.1 libc.so.6 libgcc_s.so.1 libjpeg.so.62 libm.so.6 libpng16.so.16 \
libstdc++.so.6 "
    if [[ "$needed" != "$expected" ]]; then
      echo "setup: libQORImaging.so imports $needed"; echo "setup: expected $expected"; exit 1
    fi
    stage "install and consume (CMake package, pkg-config, add_subdirectory, Debian packages)"
    consume_stage
    stage "Python package: installed, its tests, pip from the build tree"
    python_stage
    stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
    configure build-asan -DCMAKE_BUILD_TYPE=Release -DQOR_SANITIZE=address,undefined \
      -DQOR_BUILD_TESTS=ON
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600 --no-tests=error
    fuzz_image_loads
    stage "ThreadSanitizer build, the concurrency and the worker-pool tests"
    configure build-tsan -DCMAKE_BUILD_TYPE=Release -DQOR_SANITIZE=thread -DQOR_BUILD_TESTS=ON
    cmake --build build-tsan -j "$jobs" --target library_test primitives_core_test pool_identity_test
    # Without address-space randomisation: some kernels' layouts are more than TSan can map.
    # The pool tests run the exports banded on 3 threads, in place and apart, and from four host
    # threads at once. (Thread counts, fork and unload are tested in the other builds: TSan keeps
    # a thread of its own and does not follow a multi-threaded fork.)
    TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
      build-tsan/tests/library_test --gtest_filter='Concurrency.*'
    TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
      build-tsan/tests/primitives_core_test --gtest_filter='Pool.*'
    QOR_POOL_TEST_THREADS=3 TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
      build-tsan/tests/pool_identity_test
    stage "Windows cross-build (mingw-w64) and tests under Wine"
    windows_stage
    stage "64-bit ARM cross-build and tests under qemu"
    arm64_stage
    stage "WebAssembly build, its tests under Node and in headless chromium"
    wasm_stage
    printf 'setup: all tests passed in %dm%02ds\n' $((SECONDS / 60)) $((SECONDS % 60))
    ;;
  bench)
    configure build-bench -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=ON
    cmake --build build-bench -j "$jobs"
    for program in build-bench/bench/*_bench; do "$program"; done
    /usr/bin/python3 bench/python_bench.py build-bench/python
    # qorimg thumb against vipsthumbnail on the camera photographs (processor time).
    /usr/bin/python3 bench/thumb_vips.py build-bench
    # The WebAssembly package against opencv.js and wasm-vips (installed with npm on first run).
    wasm_build
    node bench/wasm_bench.mjs build-wasm/package
    ;;
  python)
    configure build -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON -DQOR_BUILD_TESTS=ON
    cmake --build build -j "$jobs"
    stage "Python package: installed, its tests, pip from the build tree"
    python_stage
    echo "setup: Python tests passed"
    ;;
  arm64)
    stage "64-bit ARM cross-build and tests under qemu"
    arm64_stage
    echo "setup: ARM tests passed"
    ;;
  windows)
    stage "Windows cross-build (mingw-w64) and tests under Wine"
    windows_stage
    echo "setup: Windows tests passed"
    ;;
  wasm)
    stage "WebAssembly build, its tests under Node and in headless chromium"
    wasm_stage
    echo "setup: WebAssembly tests passed"
    ;;
esac
