#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

// One more thread, given one job at a time. The thread starts with the
// object (std::system_error when none is to be had) and is waited for when
// it goes; a job still running then is finished first, its error dropped.
// Jobs are short and come in quick succession, so both sides spin a little
// before they sleep.
class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Hands a job to the thread. The job before it must have been waited for.
    void Run(std::function<void()> job);
    // Until the job handed over is done; rethrows what it threw.
    void Wait();

private:
    void Loop();
    void WaitQuietly();

    std::function<void()> job_;
    std::exception_ptr error_;
    bool stop_ = false;
    std::atomic<unsigned> posted_{0};    // jobs handed over (and the stop)
    std::atomic<unsigned> finished_{0};  // jobs done
    std::thread thread_;
};

// Waits for a worker's job when the scope ends, however it ends, so that a job
// never outlives the data it works on. Wait() reports the job's error.
class WorkerJob {
public:
    WorkerJob(Worker& worker, std::function<void()> job) : worker_(worker) { worker_.Run(std::move(job)); }
    ~WorkerJob() {
        if (!waited_) {
            try {
                worker_.Wait();
            } catch (...) {
            }
        }
    }
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;
    void Wait() {
        waited_ = true;
        worker_.Wait();
    }

private:
    Worker& worker_;
    bool waited_ = false;
};
