// Every banded export gives the bytes of the pool switched off under every thread count, on
// awkward sizes, with the band size lowered so that even a 1 x 4099 image splits into bands.
// The library's modules are linked in directly so that one process can set the pool each way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "frame/library.h"
#include "primitives/core/pool.h"
#include "tests/pool/pool_exports.h"
#include "tests/testkit/testkit.h"

namespace {

// The thread counts to compare: 2, 3 and 8, or the one QOR_POOL_TEST_THREADS names (the
// ThreadSanitizer stage runs one count to stay quick).
std::vector<int> thread_counts() {
  if (const char* one = std::getenv("QOR_POOL_TEST_THREADS")) return {std::atoi(one)};
  return {2, 3, 8};
}

const char* temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// The file-path cases name their files by process: host threads of one process would share them.
bool writes_files(const pool_exports::Case& c) {
  return c.name.rfind("ResizeImageToFile", 0) == 0;
}

class PoolIdentity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qor::process_attach(); }
  testkit::LogCapture quiet_;  // the failures some cases report on awkward sizes
  void TearDown() override {
    qor::configure_pool(1);
    qor::set_min_band_work(qor::kMinBandWork);
  }
};

TEST_F(PoolIdentity, EveryThreadCountGivesTheBytesOfThePoolOff) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{1, 1}, {1, 4099}, {4099, 3}, {333, 257}};
  const std::vector<pool_exports::Case> cases = pool_exports::cases(temporary_folder());
  std::mt19937 rng(12);
  for (const Size& size : sizes) {
    testkit::Bitmap source;
    testkit::fill_random(source, rng, size.width, size.height);
    std::vector<std::vector<uint8_t>> want;
    qor::configure_pool(1);
    for (const pool_exports::Case& c : cases)
      want.push_back(c.run(source.get()));
    for (int threads : thread_counts()) {
      qor::configure_pool(threads);
      // Bands of a row or two, and bands of the size the library chooses.
      for (int64_t band_work : {int64_t{0}, qor::kMinBandWork}) {
        qor::set_min_band_work(band_work);
        for (std::size_t i = 0; i < cases.size(); ++i)
          ASSERT_EQ(cases[i].run(source.get()), want[i])
              << cases[i].name << ", " << size.width << "x" << size.height << ", " << threads
              << " threads, band work " << band_work;
      }
    }
  }
}

TEST_F(PoolIdentity, FourHostThreadsShareAPoolOfThreeWorkers) {
  const std::vector<pool_exports::Case> cases = pool_exports::cases(temporary_folder());
  std::mt19937 rng(4);
  testkit::Bitmap source;
  testkit::fill_random(source, rng, 97, 61);
  std::vector<std::vector<uint8_t>> want;
  for (const pool_exports::Case& c : cases)
    if (!writes_files(c)) want.push_back(c.run(source.get()));
  qor::configure_pool(4);
  qor::set_min_band_work(0);
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> hosts;
  for (int h = 0; h < 4; ++h)
    hosts.emplace_back([&, h] {
      testkit::Bitmap own(source.width(), source.height(), source.pixels());
      std::size_t k = 0;
      for (const pool_exports::Case& c : cases)
        if (!writes_files(c)) mismatches[h] += c.run(own.get()) != want[k++];
    });
  for (std::thread& host : hosts)
    host.join();
  for (int h = 0; h < 4; ++h)
    EXPECT_EQ(mismatches[h], 0) << "host thread " << h;
}

}  // namespace
