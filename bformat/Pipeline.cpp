#include "bformat/Pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace bformat {

namespace {

// Blocks larger than this many frames are read this many at a time: a block sets only how
// often progress comes, and must not set how much memory the work takes.
constexpr std::size_t kMaxBlockFrames = std::size_t{1} << 20;
// How many pieces are read, interleaved and written at once, each by a lane of its own.
constexpr std::size_t kLanes = 3;
// How many pieces' findings a lane may hold ahead of the caller, who adds them in order.
constexpr std::size_t kFound = 2;

// Enough for the stations, whose buffers are on the heap. A thread's default stack (the
// stack limit, 8 MiB here) would count against a limit on the process's memory for every
// thread started, where a batch running several jobs under one may have little.
constexpr std::size_t kStackBytes = std::size_t{512} * 1024;

// `body` on a thread of its own that takes no signals (a stop request must reach the
// thread that acts on it), on a stack of kStackBytes. None where the system gives no thread
// (a limit on threads or on memory): a thread that was not started is never joined.
std::optional<std::jthread> Started(std::function<void()> body) {
    // A std::jthread takes the process's default attributes: they are the stack's size
    // while it starts, and go back to what they were; the threads of others started
    // meanwhile only take a smaller stack.
    static std::mutex starting;
    const std::scoped_lock lock(starting);
    pthread_attr_t before;
    pthread_attr_t small;
    const bool got = pthread_getattr_default_np(&before) == 0;
    const bool gotSmall = got && pthread_getattr_default_np(&small) == 0;
    const bool sized = gotSmall && pthread_attr_setstacksize(&small, kStackBytes) == 0 &&
                       pthread_setattr_default_np(&small) == 0;
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::optional<std::jthread> thread;
    try {
        thread.emplace(std::move(body));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (sized) pthread_setattr_default_np(&before);
    if (gotSmall) pthread_attr_destroy(&small);
    if (got) pthread_attr_destroy(&before);
    return thread;
}

// A piece of the pool, its channels where the stages put them.
Piece Pooled(Block block, std::size_t frames, std::span<Stage* const> stages) {
    Piece piece;
    piece.read = std::move(block);
    for (std::size_t c = 0; c < piece.read.Count(); ++c)
        piece.channels.push_back(piece.read.Bytes(c));
    for (Stage* s : stages) s->Prepare(piece, frames);
    return piece;
}

void Place(Piece& piece, const ReadSteps& steps, std::uint64_t step) {
    piece.first = step * steps.ReadFrames();
    piece.frames = steps.Frames(step);
    piece.overRange = false;
    piece.found = {};
}

// Stations that each do their share of every turn, on threads of their own where the
// system gives them, beside the caller's: each turn begins for all at once and ends when
// all are done, so that no station works outside a turn. A station without a thread is
// run by the caller in its turn.
class Crew {
  public:
    Crew(std::size_t stations, std::function<void(std::size_t station)> work)
        : work_(std::move(work)), own_(stations, false) {
        // Room first: a thread whose place cannot be had would be joined while it waits for
        // a stop that never comes.
        threads_.reserve(stations);
        for (std::size_t s = 0; s < stations; ++s) {
            auto thread = Started([this, s] { Serve(s); });
            if (!thread) continue;
            own_[s] = true;
            threads_.push_back(std::move(*thread));
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() { stop_.request_stop(); }

    // One turn of every station and of `mine`, the caller's own; what any threw is thrown
    // here once all are done.
    void Turn(const std::function<void()>& mine) {
        {
            const std::scoped_lock lock(mutex_);
            ++turn_;
            pending_ = threads_.size();
        }
        changed_.notify_all();
        std::exception_ptr threw;
        try {
            for (std::size_t s = 0; s < own_.size(); ++s)
                if (!own_[s]) work_(s);
            mine();
        } catch (...) {
            threw = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ == 0; });
        if (!threw) threw = std::exchange(thrown_, nullptr);
        if (threw) std::rethrow_exception(threw);
    }

  private:
    void Serve(std::size_t station) {
        const std::stop_token stop = stop_.get_token();
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        while (changed_.wait(lock, stop, [&] { return turn_ != seen; })) {
            seen = turn_;
            lock.unlock();
            std::exception_ptr threw;
            try {
                work_(station);
            } catch (...) {
                threw = std::current_exception();
            }
            lock.lock();
            if (threw && !thrown_) thrown_ = threw;
            if (--pending_ == 0) changed_.notify_all();
        }
    }

    std::function<void(std::size_t)> work_;
    std::vector<bool> own_;  // whether each station has a thread
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t turn_ = 0;
    std::size_t pending_ = 0;
    std::exception_ptr thrown_;
    std::stop_source stop_;
    // Last, so that they end before what they use goes.
    std::vector<std::jthread> threads_;
};

}  // namespace

ReadSteps::ReadSteps(std::uint64_t frames, const InputSet& set, std::uint32_t blockBytes,
                     std::size_t pieceBytes)
    : frames_(frames),
      bytesPerSample_(set.formats[0].Bytes()),
      blockFrames_(std::clamp<std::size_t>(blockBytes / bytesPerSample_, 1, kMaxBlockFrames)),
      readFrames_(static_cast<std::size_t>(std::clamp<std::uint64_t>(
          frames, 1,
          blockFrames_ *
              std::max<std::size_t>(1, pieceBytes / FrameBytesOf(set) / blockFrames_)))) {}

std::size_t ReadSteps::Frames(std::uint64_t step) const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(readFrames_, frames_ - step * readFrames_));
}

void ReadSteps::Done(std::size_t frames, Events& events) {
    const std::uint64_t from = done_ * bytesPerSample_;
    done_ += frames;
    const std::uint64_t to = done_ * bytesPerSample_;
    const std::uint64_t block = std::uint64_t{blockFrames_} * bytesPerSample_;
    for (std::uint64_t at = from + block; at < to; at += block) events.Advance(at);
    events.Advance(to);
}

// Stations: 0 reads, 1 ... n each run a stage that runs in order, and the last takes the
// piece on the caller while one more thread has the stages that only look at it.
Outcome RunInTurn(ReadSteps& steps, SourceReader& reader, std::span<Stage* const> stages,
                  const Take& take, Events& events) {
    events.Begin(steps.TotalBytes());
    std::vector<Stage*> inOrder;
    std::vector<Stage*> looks;
    for (Stage* s : stages) (s->Says().onlyLooks ? looks : inOrder).push_back(s);
    const std::size_t last = 1 + inOrder.size();
    std::vector<Piece> pool;
    for (std::size_t p = 0; p <= last; ++p)
        pool.push_back(Pooled(reader.NewBlock(steps.ReadFrames()), steps.ReadFrames(), stages));
    const std::uint64_t count = steps.Count();
    std::uint64_t turn = 0;
    // The piece station s has at this turn, if any.
    const auto at = [&](std::size_t s) -> Piece* {
        if (turn < s || turn - s >= count) return nullptr;
        return &pool[(turn - s) % pool.size()];
    };
    Crew crew(last + (looks.empty() ? 0 : 1), [&](std::size_t s) {
        Piece* piece = at(std::min(s, last));
        if (piece == nullptr) return;
        if (s == 0) {
            Place(*piece, steps, turn);
            reader.Read(piece->frames, piece->read);
        } else if (s < last) {
            inOrder[s - 1]->Process(*piece);
        } else {
            for (Stage* look : looks) look->Process(*piece);
            if (piece->found) std::exchange(piece->found, {})();
        }
    });
    for (; turn < count + last; ++turn) {
        if (events.Cancelled()) return Outcome::Cancelled;
        Piece* taken = nullptr;
        bool goOn = true;
        crew.Turn([&] {
            taken = at(last);
            if (taken != nullptr) goOn = take(*taken);
        });
        if (!goOn) return Outcome::Failed;
        if (taken != nullptr) steps.Done(taken->frames, events);
    }
    return Outcome::Done;
}

namespace {

// The pieces side by side: each lane takes the next piece, reads it at its place, takes it
// through the stages and writes it at its place in every sink, all on its own thread, with
// memory of its own taken before it starts; the caller counts progress and adds what the
// looks found, both in the stream's order, and asks whether to stop.
class Lanes {
  public:
    Lanes(ReadSteps& steps, const SourceReader& reader, std::span<Stage* const> stages,
          std::vector<Sink::Placed*> sinks)
        : steps_(steps),
          reader_(reader),
          stages_(stages),
          sinks_(std::move(sinks)),
          written_(steps.Count(), false) {
        watching_ = std::any_of(stages.begin(), stages.end(),
                                [](const Stage* s) { return s->Says().onlyLooks; });
    }
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;
    ~Lanes() { Stop(); }

    // As many lanes as get their memory and a thread, up to kLanes.
    std::size_t Start();
    // The pieces written, and what the lanes read: once every lane has ended.
    Outcome Run(Events& events, std::optional<std::size_t>& failed);
    // The samples the inputs lacked, over every lane.
    std::vector<std::vector<std::uint64_t>> Missing() const;

  private:
    struct Lane {
        Piece piece;
        std::unique_ptr<std::uint8_t[]> room;
        std::vector<std::uint64_t> missing;
        // As `missing` was before the piece in hand.
        std::vector<std::uint64_t> before;
    };
    static constexpr std::size_t kRing = kLanes * kFound;

    // The bytes a lane builds a piece's frames in, for the sink that needs the most.
    std::size_t RoomFor() const;
    void Steer(Lane& lane);
    std::optional<std::uint64_t> Next(std::unique_lock<std::mutex>& lock);
    void GiveBack(Lane& lane, std::uint64_t step);
    void TakeLeft(Events& events);
    void End(Lane& lane, const std::exception_ptr& threw);
    // Reads, works and writes one piece; the sink whose write failed, if any.
    std::optional<std::size_t> Work(Lane& lane, std::uint64_t step);
    void Count(Events& events);
    void Stop();

    ReadSteps& steps_;
    const SourceReader& reader_;
    std::span<Stage* const> stages_;
    std::vector<Sink::Placed*> sinks_;
    bool watching_ = false;
    std::vector<std::unique_ptr<Lane>> lanes_;
    // Guarded by `mutex_`, with `changed_` told of each change.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool go_ = false;
    bool stop_ = false;
    bool cancelled_ = false;
    std::uint64_t next_ = 0;  // the next piece a lane takes
    std::vector<std::uint64_t> givenBack_;
    // The caller's, for the pieces given back once every lane has ended.
    std::unique_ptr<Lane> own_;
    std::uint64_t counted_ = 0;  // the pieces counted as done, in order
    std::uint64_t added_ = 0;    // the pieces whose findings are added
    std::vector<bool> written_;
    std::array<Finding, kRing> found_;
    std::optional<std::size_t> failed_;
    std::exception_ptr thrown_;
    std::size_t ended_ = 0;
    // Last, so that they end before what they use goes.
    std::vector<std::jthread> threads_;
};

std::size_t Lanes::RoomFor() const {
    std::size_t room = 0;
    for (const Sink::Placed* s : sinks_) room = std::max(room, s->RoomFor(steps_.ReadFrames()));
    return room;
}

std::size_t Lanes::Start() {
    givenBack_.reserve(kLanes);
    // Room first, as for a crew: a lane is never dropped once its thread runs.
    lanes_.reserve(kLanes);
    threads_.reserve(kLanes);
    const std::size_t room = RoomFor();
    while (lanes_.size() < kLanes) {
        auto lane = std::make_unique<Lane>();
        try {
            lane->piece =
                Pooled(reader_.NewBlockAt(steps_.ReadFrames()), steps_.ReadFrames(), stages_);
            lane->room = std::make_unique_for_overwrite<std::uint8_t[]>(room);
            lane->missing.assign(lane->piece.read.Count(), 0);
            lane->before = lane->missing;
        } catch (const std::bad_alloc&) {
            break;
        }
        Lane* held = lane.get();
        auto thread = Started([this, held] { Steer(*held); });
        if (!thread) break;
        lanes_.push_back(std::move(lane));
        threads_.push_back(std::move(*thread));
    }
    return lanes_.size();
}

// The piece a lane takes next: one a lane gave back first, then the next in the stream,
// once the findings of the pieces kRing before it are added; none once the pass stops or
// every piece is taken.
std::optional<std::uint64_t> Lanes::Next(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (stop_) return std::nullopt;
        if (!givenBack_.empty()) {
            const std::uint64_t step = givenBack_.back();
            givenBack_.pop_back();
            return step;
        }
        if (next_ == written_.size()) return std::nullopt;
        if (!watching_ || added_ + kRing > next_) return next_++;
        changed_.wait(lock);
    }
}

// Where memory ran short for a piece, a lane ends and gives the piece back, with the memory
// it held, to the lanes still working or, once none is, to the caller.
void Lanes::GiveBack(Lane& lane, std::uint64_t step) {
    std::copy(lane.before.begin(), lane.before.end(), lane.missing.begin());
    givenBack_.push_back(step);
}

void Lanes::End(Lane& lane, const std::exception_ptr& threw) {
    // Its memory goes beside the others' work.
    lane.piece = {};
    lane.room.reset();
    const std::scoped_lock lock(mutex_);
    if (threw && !thrown_) thrown_ = threw;
    stop_ = stop_ || threw;
    ++ended_;
    changed_.notify_all();
}

void Lanes::Steer(Lane& lane) {
    std::exception_ptr threw;
    try {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return go_ || stop_; });
        while (const std::optional<std::uint64_t> step = Next(lock)) {
            lock.unlock();
            std::copy(lane.missing.begin(), lane.missing.end(), lane.before.begin());
            std::optional<std::size_t> failed;
            try {
                failed = Work(lane, *step);
            } catch (const std::bad_alloc&) {
                lock.lock();
                GiveBack(lane, *step);
                break;
            }
            lock.lock();
            if (failed) {
                if (!failed_) failed_ = failed;
                stop_ = true;
            } else {
                found_[*step % kRing] = std::exchange(lane.piece.found, {});
                written_[*step] = true;
            }
            changed_.notify_all();
        }
    } catch (...) {
        threw = std::current_exception();
    }
    End(lane, threw);
}

std::optional<std::size_t> Lanes::Work(Lane& lane, std::uint64_t step) {
    Piece& piece = lane.piece;
    Place(piece, steps_, step);
    reader_.ReadAt(piece.first, piece.frames, piece.read, lane.missing);
    for (Stage* s : stages_)
        if (!s->Says().onlyLooks) s->Process(piece);
    for (std::size_t k = 0; k < sinks_.size(); ++k)
        if (!sinks_[k]->WriteAt(piece, lane.room.get())) return k;
    for (Stage* s : stages_)
        if (s->Says().onlyLooks) s->Process(piece);
    return std::nullopt;
}

void Lanes::Count(Events& events) {
    std::unique_lock lock(mutex_);
    const auto toCount = [&] { return !stop_ && counted_ < written_.size() && written_[counted_]; };
    const auto toAdd = [&] { return watching_ && !stop_ && added_ < counted_; };
    for (;;) {
        changed_.wait(lock, [&] { return toCount() || toAdd() || ended_ == lanes_.size(); });
        if (toCount()) {
            const std::size_t frames = steps_.Frames(counted_++);
            lock.unlock();
            steps_.Done(frames, events);
            const bool stopping = events.Cancelled();
            lock.lock();
            if (stopping) cancelled_ = stop_ = true;
        } else if (toAdd()) {
            const Finding found = std::exchange(found_[added_ % kRing], {});
            lock.unlock();
            if (found) found();
            lock.lock();
            ++added_;
        } else {
            return;
        }
        changed_.notify_all();
    }
}

// Asks every lane to stop and waits until all have ended.
void Lanes::Stop() {
    std::unique_lock lock(mutex_);
    stop_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return ended_ == lanes_.size(); });
}

Outcome Lanes::Run(Events& events, std::optional<std::size_t>& failed) {
    {
        const std::scoped_lock lock(mutex_);
        go_ = true;
    }
    changed_.notify_all();
    try {
        Count(events);
        TakeLeft(events);
    } catch (...) {
        const std::scoped_lock lock(mutex_);
        if (!thrown_) thrown_ = std::current_exception();
    }
    Stop();
    if (thrown_) std::rethrow_exception(thrown_);
    if (cancelled_) return Outcome::Cancelled;
    failed = failed_;
    return failed ? Outcome::Failed : Outcome::Done;
}

// Every lane has ended; what they gave back, or left untaken, the caller takes in turn,
// with the memory they gave back.
void Lanes::TakeLeft(Events& events) {
    while (!stop_ && counted_ < written_.size()) {
        if (!own_) {
            own_ = std::make_unique<Lane>();
            own_->piece =
                Pooled(reader_.NewBlockAt(steps_.ReadFrames()), steps_.ReadFrames(), stages_);
            own_->room = std::make_unique_for_overwrite<std::uint8_t[]>(RoomFor());
            own_->missing.assign(own_->piece.read.Count(), 0);
        }
        const std::uint64_t step = counted_;
        if (const std::optional<std::size_t> failed = Work(*own_, step)) {
            failed_ = failed;
            return;
        }
        found_[step % kRing] = std::exchange(own_->piece.found, {});
        written_[step] = true;
        Count(events);
    }
}

std::vector<std::vector<std::uint64_t>> Lanes::Missing() const {
    std::vector<std::vector<std::uint64_t>> missing;
    for (const auto& lane : lanes_) missing.push_back(lane->missing);
    if (own_) missing.push_back(own_->missing);
    return missing;
}

}  // namespace

std::optional<Outcome> RunInLanes(ReadSteps& steps, SourceReader& reader,
                                  std::span<Stage* const> stages, std::span<Sink* const> sinks,
                                  Events& events, std::optional<std::size_t>& failed) {
    if (!reader.Positional()) return std::nullopt;
    if (std::any_of(stages.begin(), stages.end(), [](const Stage* s) { return s->Says().inOrder; }))
        return std::nullopt;
    std::vector<Sink::Placed*> placed;
    for (Sink* s : sinks) {
        Sink::Placed* p = s->AtPlaces();
        if (p == nullptr) return std::nullopt;
        placed.push_back(p);
    }
    Lanes lanes(steps, reader, stages, placed);
    if (lanes.Start() == 0) return std::nullopt;
    for (Sink::Placed* p : placed)
        if (!p->Reserve()) return std::nullopt;
    events.Begin(steps.TotalBytes());
    if (events.Cancelled()) return Outcome::Cancelled;
    const Outcome outcome = lanes.Run(events, failed);
    if (outcome != Outcome::Done) return outcome;
    for (const auto& missing : lanes.Missing()) reader.Count(missing);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!placed[k]->Written()) {
            failed = k;
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

}  // namespace bformat
