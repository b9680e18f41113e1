#include "platform/Worker.h"

#include <signal.h>

#include <utility>

namespace platform {

namespace {

// Enough for the engine's tasks, whose buffers are on the heap. A thread's default stack
// (the stack limit, 8 MiB here) would count against a memory limit set on the process for
// every thread started, where a batch running several jobs under one may have little.
constexpr std::size_t kStackBytes = std::size_t{512} * 1024;

}  // namespace

std::unique_ptr<Worker> Worker::Start() {
    auto worker = std::make_unique<Worker>();
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return nullptr;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    // The thread takes no signals: a stop request must reach the thread that acts on it.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const bool started =
        pthread_create(&worker->thread_, &attributes, &Worker::Main, worker.get()) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started) return nullptr;
    return worker;
}

Worker::~Worker() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    pthread_join(thread_, nullptr);
}

void Worker::Post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        task_ = std::move(task);
        busy_ = true;
    }
    changed_.notify_all();
}

void Worker::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void* Worker::Main(void* self) {
    static_cast<Worker*>(self)->Run();
    return nullptr;
}

void Worker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) return;
        std::function<void()> task = std::move(task_);
        lock.unlock();
        std::exception_ptr thrown;
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        thrown_ = thrown;
        busy_ = false;
        changed_.notify_all();
    }
}

void PostOr(Worker* worker, std::function<void()> task) {
    if (worker != nullptr)
        worker->Post(std::move(task));
    else
        task();
}

void WaitOn(Worker* worker) {
    if (worker != nullptr) worker->Wait();
}

}  // namespace platform
