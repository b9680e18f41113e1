#pragma once

// A thread of its own that runs one task at a time, handed over and then waited for: the
// engine reads the next block and looks at this one while it converts and writes this one.

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class Worker {
  public:
    // Null where the system gives no thread (a limit on threads or memory): the caller then
    // does the work itself, one step after another.
    static std::unique_ptr<Worker> Start();

    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Waits for the task in hand, then ends the thread.
    ~Worker();

    // The task before must have been waited for.
    void Post(std::function<void()> task);
    // Until the task posted last is done; what it threw is thrown here, on the caller's
    // thread, as if the caller had run it.
    void Wait();

  private:
    static void* Main(void* self);
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    std::exception_ptr thrown_;
    bool busy_ = false;
    bool stop_ = false;
    pthread_t thread_{};
};

// Runs `task` on `worker`, or at once where there is none.
void PostOr(Worker* worker, std::function<void()> task);
// Waits for `worker`'s task, if there is a worker.
void WaitOn(Worker* worker);

}  // namespace platform
