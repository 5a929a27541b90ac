#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "table/Worker.h"

using namespace std::chrono_literals;

TEST(Worker, RunsEachJobOnItsOwnThreadAndWaitSeesItsResult) {
    Worker worker;
    const std::thread::id here = std::this_thread::get_id();
    for (int k = 0; k < 200; ++k) {
        std::thread::id where;
        int value = 0;
        worker.Run([&, k] {
            where = std::this_thread::get_id();
            value = k * 3;
        });
        worker.Wait();
        ASSERT_NE(where, here) << k;
        ASSERT_EQ(value, k * 3) << k;
    }
}

TEST(Worker, AJobsErrorComesOutOfWaitAndTheWorkerGoesOn) {
    Worker worker;
    worker.Run([] { throw std::runtime_error("job failed"); });
    try {
        worker.Wait();
        FAIL() << "Wait did not rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job failed");
    }
    bool ran = false;
    worker.Run([&] { ran = true; });
    EXPECT_NO_THROW(worker.Wait());
    EXPECT_TRUE(ran);
}

TEST(Worker, AJobIsFinishedBeforeTheScopeThatStartedItEnds) {
    // The scope is left by an error while the job still works on its data:
    // the job must be done before the data goes.
    Worker worker;
    std::atomic<int> finished{0};
    try {
        int data = 0;
        WorkerJob job(worker, [&] {
            std::this_thread::sleep_for(50ms);
            data = 1;
            finished = data;
        });
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(finished.load(), 1);
    }

    // A failing job left unwaited does not throw out of the scope's end.
    EXPECT_NO_THROW({ WorkerJob job(worker, [] { throw std::runtime_error("dropped"); }); });

    // And the worker itself finishes a running job before it goes.
    std::atomic<bool> done{false};
    {
        Worker another;
        another.Run([&] {
            std::this_thread::sleep_for(50ms);
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}
