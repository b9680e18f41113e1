#include "ui/Job.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace ui {

namespace {

// How often the window takes what the job reported: often enough for the bar to move
// smoothly, seldom enough to cost nothing.
constexpr int kTickMs = 50;

}  // namespace

Job::Job(QObject& owner, bformat::Events& heard, std::function<void(bformat::Events&)> work,
         std::function<void()> done)
    : owner_(owner), heard_(heard), work_(std::move(work)), done_(std::move(done)) {
    QObject::connect(&tick_, &QTimer::timeout, [this] { HandOn(); });
    tick_.start(kTickMs);
    thread_.reset(QThread::create([this] {
        work_(relay_);
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }));
    thread_->start();
}

Job::~Job() {
    Stop();
    thread_->wait();
}

void Job::Queue(Report report) {
    const std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
}

// Only the latest count matters to a window that has not looked since the one before.
void Job::Relay::Advance(std::uint64_t doneBytes) {
    const std::lock_guard lock(job_.mutex_);
    if (!job_.reports_.empty() && std::holds_alternative<Advanced>(job_.reports_.back()))
        job_.reports_.back() = Advanced{doneBytes};
    else
        job_.reports_.push_back(Advanced{doneBytes});
}

void Job::HandOn() {
    if (handing_) return;
    handing_ = true;
    bool ended = false;
    for (;;) {
        std::optional<Report> next;
        {
            const std::lock_guard lock(mutex_);
            ended = ended_;
            if (reports_.empty()) break;
            next = std::move(reports_.front());
            reports_.pop_front();
        }
        std::visit(
            [this](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, Began>)
                    heard_.Begin(r.total);
                else if constexpr (std::is_same_v<R, Advanced>)
                    heard_.Advance(r.done);
                else if constexpr (std::is_same_v<R, Ended>)
                    heard_.End();
                else
                    heard_.Tell(r);
            },
            *next);
    }
    handing_ = false;
    if (!ended || !done_) return;
    tick_.stop();
    thread_->wait();
    // The job may be ended by what it calls, so that is called from outside it.
    QTimer::singleShot(0, &owner_, std::exchange(done_, {}));
}

}  // namespace ui
