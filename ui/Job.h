#pragma once

// One engine job on a thread of its own, so that the window goes on drawing itself and
// hearing a stop while the job runs. What the engine reports there waits, in order, until
// the window's thread hands it to the window's own listener (a Voice): the controls are
// only ever touched on their thread. A stop is a flag the engine reads before each block.
//
// Qt, not built for ThreadSanitizer, hands work between threads by means the tool cannot
// see, so nothing of ours crosses in Qt's queue: the reports wait under a mutex of ours and
// the window's thread takes them on a timer of its own.

#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

#include "bformat/Events.h"

namespace ui {

class Job {
  public:
    // `work` runs on the job's thread, reporting to the events it is given; `heard` hears
    // every report on the window's thread, and `done` is called there after the last one,
    // from `owner`'s event loop, never from within the job.
    Job(QObject& owner, bformat::Events& heard, std::function<void(bformat::Events&)> work,
        std::function<void()> done);
    // Stops the work and waits for its thread.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The engine stops at its next block and abandons its output.
    void Stop() { stop_ = true; }

  private:
    struct Began {
        std::uint64_t total;
    };
    struct Advanced {
        std::uint64_t done;
    };
    struct Ended {};
    using Report = std::variant<bformat::Event, Began, Advanced, Ended>;

    // The job's side: each report queued, the stop read from the flag.
    class Relay : public bformat::Events {
      public:
        explicit Relay(Job& job) : job_(job) {}
        void Tell(const bformat::Event& event) override { job_.Queue(event); }
        void Begin(std::uint64_t totalBytes) override { job_.Queue(Began{totalBytes}); }
        void Advance(std::uint64_t doneBytes) override;
        void End() override { job_.Queue(Ended{}); }
        bool Cancelled() override { return job_.stop_; }

      private:
        Job& job_;
    };

    void Queue(Report report);
    // On the window's thread: every report so far to `heard_`, and `done_` once the work
    // has ended.
    void HandOn();

    QObject& owner_;
    bformat::Events& heard_;
    std::function<void(bformat::Events&)> work_;
    std::function<void()> done_;
    Relay relay_{*this};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::deque<Report> reports_;
    bool ended_ = false;
    // A message box said on the way runs an event loop of its own, where the timer ticks.
    bool handing_ = false;
    QTimer tick_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace ui
