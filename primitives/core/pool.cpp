// The worker pool: a few threads of our own started on first use, one lock, a queue of jobs.
// Not OpenMP: GNU OpenMP's pool does not survive fork() (a child that calls in hangs), cannot be
// ended at dlclose, and offers no way to keep a Windows module mapped while its threads run; a
// small pool on the OS layer's threads does all three (reset in a fork child, joined at unload,
// workers holding a module reference on Windows).
#include "primitives/core/pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/os/os.h"

namespace qor {
namespace {

struct Job {
  BandCall call = nullptr;
  void* context = nullptr;
  int rows = 0;
  int bands = 0;
  int next_band = 0;  // the next band to claim
  int finished = 0;   // bands whose run has ended
  int failed_band = 0;
  IppStatus failed_status = ippStsNoErr;
  Job* next_job = nullptr;
};

// Everything below lives in storage that is never destroyed: static destructors run before the
// unload hook at dlclose, and a fork child rebuilds the lock in place.
struct PoolState {
  std::mutex lock;
  std::condition_variable work_ready;  // workers wait here for a job with unclaimed bands
  std::condition_variable job_done;    // callers wait here for their last running bands
  Job* jobs = nullptr;                 // jobs with unclaimed bands, oldest first
  int workers = 0;                     // workers running now
  int generation = 0;                  // bumped at shutdown: older workers end
  bool stopping = false;
  os::Thread threads[kMaxPoolThreads];
  int thread_count = 0;  // handles to join
};

alignas(PoolState) unsigned char g_storage[sizeof(PoolState)];
PoolState* g_state = nullptr;  // built by prepare_pool, before a setting above 1 is published
// The thread count; 0 until settled, by configure_pool or by reading QOR_NUM_THREADS on the
// first call that needs it (see threads_setting).
std::atomic<int> g_threads{0};
std::atomic<int64_t> g_min_band_work{kMinBandWork};

PoolState& state() {
  if (g_state == nullptr) g_state = new (g_storage) PoolState;
  return *g_state;
}

void record(Job& job, int band, IppStatus status) {
  if (status < 0 && (job.failed_status >= 0 || band < job.failed_band)) {
    job.failed_band = band;
    job.failed_status = status;
  }
}

// Claims the next band of job under the lock; the job leaves the queue with its last band.
int claim(PoolState& s, Job& job) {
  const int band = job.next_band++;
  if (job.next_band == job.bands) {
    Job** link = &s.jobs;
    while (*link != &job)
      link = &(*link)->next_job;
    *link = job.next_job;
  }
  return band;
}

void run_claimed(PoolState& s, std::unique_lock<std::mutex>& held, Job& job, int band) {
  held.unlock();
  const IppStatus status = job.call(job.context, band, band_start(job.rows, job.bands, band),
                                    band_start(job.rows, job.bands, band + 1));
  held.lock();
  record(job, band, status);
  if (++job.finished == job.bands) s.job_done.notify_all();
}

void worker_main(void* generation_tag) {
  PoolState& s = state();
  const int generation = static_cast<int>(reinterpret_cast<intptr_t>(generation_tag));
  const int idle_ms = os::worker_idle_exit_milliseconds();
  std::unique_lock<std::mutex> held(s.lock);
  while (!s.stopping && s.generation == generation) {
    if (s.jobs == nullptr) {
      if (idle_ms == 0) {
        s.work_ready.wait(held);
      } else if (s.work_ready.wait_for(held, std::chrono::milliseconds(idle_ms)) ==
                     std::cv_status::timeout &&
                 s.jobs == nullptr) {
        break;  // idle: end, so that an unloaded module is never kept waiting on us
      }
      continue;
    }
    Job& job = *s.jobs;
    run_claimed(s, held, job, claim(s, job));
  }
  if (s.generation == generation) --s.workers;
}

// Starts workers up to the setting's count less the calling thread; a thread that cannot be
// created leaves the pool smaller for this call.
void start_workers(PoolState& s) {
  const int wanted = g_threads.load(std::memory_order_acquire) - 1;
  while (s.workers < wanted) {
    os::Thread thread;
    if (!os::start_thread(worker_main, reinterpret_cast<void*>(intptr_t{s.generation}), &thread))
      break;
    ++s.workers;
    // Workers that end by themselves (Windows) are never joined; the others (at most
    // kMaxPoolThreads - 1 alive, ending only at shutdown) are joined there.
    if (os::worker_idle_exit_milliseconds() == 0) s.threads[s.thread_count++] = thread;
  }
}

// fork(): the child has none of the parent's workers. The lock is held across fork() so that the
// child sees whole state, then the child starts over with a fresh lock and an empty pool.
void before_fork() {
  if (g_state != nullptr) g_state->lock.lock();
}
void after_fork_parent() {
  if (g_state != nullptr) g_state->lock.unlock();
}
void after_fork_child() {
  if (g_state == nullptr) return;
  const int generation = g_state->generation + 1;
  g_state = new (g_storage) PoolState;  // the parent's lock and waits are no more
  g_state->generation = generation;
}

// The state and the fork handlers of a pool, made once (several first callers at once wait for
// the one that makes them); ready before any setting above 1 is published.
void prepare_pool() {
  static const bool prepared = [] {
    state();
    os::at_fork(before_fork, after_fork_parent, after_fork_child);
    return true;
  }();
  (void)prepared;
}

// The thread count in force. The first call that needs it, when no configure_pool came first,
// reads QOR_NUM_THREADS: not at load, so that a host may set the variable after loading the
// library and before its first call. Callers racing to be first read the same value; one
// publishes it, and an explicit configure_pool is never overridden.
int threads_setting() noexcept {
  const int threads = g_threads.load(std::memory_order_acquire);
  if (threads != 0) return threads;
  std::string text;
  const int wanted = os::environment_variable("QOR_NUM_THREADS", &text)
                         ? pool_threads_from(text.c_str(), os::affinity_processor_count())
                         : 1;
  if (wanted > 1) prepare_pool();
  int expected = 0;
  return g_threads.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel) ? wanted
                                                                                        : expected;
}

}  // namespace

int pool_threads_from(const char* text, int processors) {
  if (text == nullptr || *text == '\0') return 1;
  processors = std::max(processors, 1);
  const std::string value(text);
  if (value == "auto") return std::min(processors, kMaxPoolThreads);
  int64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 1;
    number = std::min<int64_t>(number * 10 + (c - '0'), int64_t{1} << 40);
  }
  if (number == 0) return std::min(processors, kMaxPoolThreads);
  return static_cast<int>(std::min<int64_t>({number, int64_t{4} * processors, kMaxPoolThreads}));
}

void configure_pool(int threads) noexcept {
  shutdown_pool(true);
  threads = std::clamp(threads, 1, kMaxPoolThreads);
  if (threads > 1) prepare_pool();
  g_threads.store(threads, std::memory_order_release);
}

void forget_pool_setting() noexcept {
  shutdown_pool(true);
  g_threads.store(0, std::memory_order_release);
}

int pool_threads() noexcept {
  return threads_setting();
}

void shutdown_pool(bool wait) noexcept {
  if (!wait || g_state == nullptr) return;
  PoolState& s = *g_state;
  std::unique_lock<std::mutex> held(s.lock);
  s.stopping = true;
  s.work_ready.notify_all();
  const int count = s.thread_count;
  os::Thread threads[kMaxPoolThreads];
  std::copy(s.threads, s.threads + count, threads);
  s.thread_count = 0;
  held.unlock();
  for (int i = 0; i < count; ++i)
    os::join_thread(threads[i]);
  held.lock();
  s.stopping = false;
  s.workers = 0;
  ++s.generation;
}

void set_min_band_work(int64_t work) noexcept {
  g_min_band_work.store(std::max<int64_t>(work, 0), std::memory_order_relaxed);
}

int band_count(int rows, int64_t work_per_row) noexcept {
  const int threads = threads_setting();
  if (threads <= 1 || rows <= 1) return 1;
  const int64_t min_work = g_min_band_work.load(std::memory_order_relaxed);
  const int64_t work = int64_t{rows} * std::max<int64_t>(work_per_row, 1);
  // Two bands per thread even out bands of uneven cost; each band at least min_work.
  int64_t bands = int64_t{kMaxBands / kMaxPoolThreads} * threads;
  if (min_work > 0) bands = std::min(bands, work / min_work);
  return static_cast<int>(std::clamp<int64_t>(bands, 1, rows));
}

IppStatus run_bands_erased(int rows, int bands, BandCall call, void* context) noexcept {
  if (bands <= 1 || pool_threads() <= 1) {
    IppStatus first = ippStsNoErr;
    for (int band = 0; band < std::max(bands, 1); ++band) {
      const IppStatus status = call(context, band, band_start(rows, std::max(bands, 1), band),
                                    band_start(rows, std::max(bands, 1), band + 1));
      if (status < 0 && first >= 0) first = status;
    }
    return first;
  }
  PoolState& s = state();
  Job job;
  job.call = call;
  job.context = context;
  job.rows = rows;
  job.bands = bands;
  std::unique_lock<std::mutex> held(s.lock);
  start_workers(s);
  Job** tail = &s.jobs;
  while (*tail != nullptr)
    tail = &(*tail)->next_job;
  *tail = &job;
  s.work_ready.notify_all();
  while (job.next_band < job.bands)
    run_claimed(s, held, job, claim(s, job));
  s.job_done.wait(held, [&job] { return job.finished == job.bands; });
  return job.failed_status < 0 ? job.failed_status : ippStsNoErr;
}

Snapshot::Snapshot(const uint8_t* src, int src_step, IppiSize roi, int margin_x,
                   int margin_y) noexcept
    : margin_x_(margin_x), margin_y_(margin_y) {
  const int64_t width = int64_t{roi.width} + 2 * margin_x;
  const int64_t height = int64_t{roi.height} + 2 * margin_y;
  if (width > INT32_MAX / 4 || height > INT32_MAX) return;
  copy_ = AlignedImage::c4(static_cast<int>(width), static_cast<int>(height));
  if (!copy_) return;
  const uint8_t* first = src - std::ptrdiff_t{margin_y} * src_step - std::ptrdiff_t{margin_x} * 4;
  for_row_bands(static_cast<int>(height), 4 * width, [&](int begin, int end) {
    for (int y = begin; y < end; ++y)
      std::memcpy(copy_.at(0, y), first + std::ptrdiff_t{y} * src_step,
                  static_cast<std::size_t>(width) * 4);
  });
}

}  // namespace qor
