// A worker runs what it is handed on a thread of its own, one task at a time, and gives
// back at the wait what the task threw, so that memory running out in a task fails the
// job as it would on the caller's thread. It takes no signals: a stop request or a write
// past the file-size limit must reach the caller's thread.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/Worker.h"

namespace {

TEST(Worker, RunsEachTaskOnItsOwnThreadInTurn) {
    const auto worker = platform::Worker::Start();
    ASSERT_NE(worker, nullptr);
    const pthread_t caller = pthread_self();
    int runs = 0;
    for (int k = 0; k < 100; ++k) {
        bool elsewhere = false;
        worker->Post([&] {
            elsewhere = pthread_equal(pthread_self(), caller) == 0;
            ++runs;
        });
        worker->Wait();
        EXPECT_TRUE(elsewhere);
    }
    EXPECT_EQ(runs, 100);
}

TEST(Worker, WhatATaskThrowsIsThrownAtTheWaitAndOnlyThere) {
    const auto worker = platform::Worker::Start();
    ASSERT_NE(worker, nullptr);
    worker->Post([] { throw std::bad_alloc(); });
    EXPECT_THROW(worker->Wait(), std::bad_alloc);
    worker->Post([] { throw std::runtime_error("second"); });
    EXPECT_THROW(worker->Wait(), std::runtime_error);
    // Said once: the next task starts afresh.
    worker->Post([] {});
    EXPECT_NO_THROW(worker->Wait());
}

TEST(Worker, WithoutAWorkerTheCallerRunsTheTaskAndItsThrowReachesIt) {
    int runs = 0;
    platform::PostOr(nullptr, [&] { ++runs; });
    platform::WaitOn(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(platform::PostOr(nullptr, [] { throw std::bad_alloc(); }), std::bad_alloc);
}

TEST(Worker, TakesNoSignals) {
    const auto worker = platform::Worker::Start();
    ASSERT_NE(worker, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    worker->Post([&] { pthread_sigmask(SIG_BLOCK, nullptr, &mask); });
    worker->Wait();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGUSR1})
        EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
}

// Ending a worker waits for the task in hand, which may still be using what it was given.
TEST(Worker, EndsOnlyOnceItsTaskIsDone) {
    bool done = false;
    {
        const auto worker = platform::Worker::Start();
        ASSERT_NE(worker, nullptr);
        worker->Post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        });
    }
    EXPECT_TRUE(done);
}

}  // namespace
