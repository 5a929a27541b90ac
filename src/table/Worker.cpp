/*
 * Runs jobs on one extra thread through two counters. Run stores the job and bumps posted_; Loop
 * wakes when posted_ moves, runs the job, keeps any exception, then bumps finished_; Wait blocks
 * until finished_ catches up with posted_. The plain fields job_, error_ and stop_ need no lock,
 * because each is written before a release increment and read after the matching acquire load.
 */
#include "table/Worker.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Until the counter moves on from `seen`: a short spin, then sleep.
unsigned awaitChange(const std::atomic<unsigned>& counter, unsigned seen) {
    for (int spin = 0; spin < 4000; ++spin) {
        const unsigned now = counter.load(std::memory_order_acquire);
        if (now != seen)
            return now;
#ifdef __SSE2__
        _mm_pause();
#endif
    }
    for (;;) {
        // wait may return without a change, hence the reload and the check.
        counter.wait(seen, std::memory_order_acquire);
        const unsigned now = counter.load(std::memory_order_acquire);
        if (now != seen)
            return now;
    }
}

}  // namespace

Worker::Worker() : thread_([this] { Loop(); }) {}

Worker::~Worker() {
    WaitQuietly();
    // stop_ must be set before the increment that publishes it, and Loop checks it before the job,
    // so no job runs on shutdown.
    stop_ = true;
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    thread_.join();
}

void Worker::Run(std::function<void()> job) {
    job_ = std::move(job);
    error_ = nullptr;
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
}

void Worker::Wait() {
    WaitQuietly();
    if (error_) {
        std::exception_ptr error = std::move(error_);
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void Worker::WaitQuietly() {
    const unsigned posted = posted_.load(std::memory_order_relaxed);
    for (unsigned done = finished_.load(std::memory_order_acquire); done != posted;)
        done = awaitChange(finished_, done);
}

void Worker::Loop() {
    unsigned seen = 0;
    for (;;) {
        seen = awaitChange(posted_, seen);
        if (stop_)
            return;
        try {
            job_();
        } catch (...) {
            error_ = std::current_exception();
        }
        job_ = nullptr;
        finished_.fetch_add(1, std::memory_order_release);
        finished_.notify_one();
    }
}
