#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and runs the demo or every test.
#   tools/setup.sh demo   build and run `qorimg demo` (writes out/demo/index.html)
#   tools/setup.sh test   build and run every test: format check, Release, AddressSanitizer +
#                         UndefinedBehaviorSanitizer, exported-symbol check
#   tools/setup.sh bench  build the benchmarks with their peers (OpenCV, libvips, Pillow)
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-test}"
jobs="$(nproc)"

packages=(cmake ninja-build g++ pkg-config libpng-dev libjpeg62-turbo-dev libgtest-dev
          ccache clang-format binutils)
if [[ "$mode" == bench ]]; then
  packages+=(libbenchmark-dev libopencv-dev libvips-dev python3-pil)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

configure() {  # folder, extra cmake arguments...
  local folder="$1"
  shift
  cmake -S . -B "$folder" -G Ninja "$@" > /dev/null
}

case "$mode" in
  demo)
    configure build -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF
    cmake --build build -j "$jobs"
    ./build/bin/qorimg demo
    ;;
  test)
    echo "== format check"
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    echo "== Release build and tests"
    configure build -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON
    cmake --build build -j "$jobs"
    ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
    echo "== exported symbols"
    unexpected="$(nm -D --defined-only --format=posix build/lib/libQORImaging.so | awk '{print $1}' |
      grep -v -x -F -f <(awk -F'\t' '!/^#/ {print $2}' frame/export_table.tsv) |
      grep -v -x -E '_init|_fini|_edata|_end|__bss_start' || true)"
    if [[ -n "$unexpected" ]]; then
      echo "setup: libQORImaging.so exports names outside the export table:"; echo "$unexpected"
      exit 1
    fi
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
    configure build-asan -DCMAKE_BUILD_TYPE=Release -DQOR_SANITIZE=address,undefined
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600
    echo "setup: all tests passed"
    ;;
  bench)
    configure build-bench -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=ON
    cmake --build build-bench -j "$jobs"
    for program in build-bench/bench/*_bench; do "$program"; done
    ;;
  *)
    echo "usage: tools/setup.sh demo|test|bench" >&2
    exit 2
    ;;
esac
