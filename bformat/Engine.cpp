#include "bformat/Engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "bformat/AFormat.h"
#include "bformat/Inputs.h"
#include "bformat/Metadata.h"
#include "platform/Worker.h"

namespace bformat {

FileFailure FailureOf(const DrelWaveFile& wave) {
    return {wave.LastError(), wave.SystemError(), wave.OutputRefusal(), wave.Unopened()};
}

namespace {

// The bytes of every input a step reads, when blocks are small: 2 MiB, 256 Ki frames of four
// 16-bit inputs. A step is read on one thread while the one before is worked on by
// another, and handing a step over costs each time, dearly in a virtual machine, where
// waking a thread on another processor goes through the host: on an idle machine here, a
// ten-minute four-channel join took 95 ms in steps of 64 Ki frames, 85 ms in 128 Ki, 74 ms
// in 256 Ki and 78 ms in 512 Ki. The memory stays that of a few steps, whatever the length.
constexpr std::size_t kStepBytes = std::size_t{2} << 20;
// Where the steps are taken side by side (see WriteInLanes), each piece's frames are built
// and written from one core's cache, which 1 MiB of the inputs suits best: a ten-minute join of
// four 16-bit inputs took 38 ms in such steps, 39 in 768 KiB, 41 in 512 KiB and 40–43 in
// 2 MiB; of 24-bit, 52, 52, 55 and 53–58 ms.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// Blocks larger than this many frames are read this many at a time: a block sets only how
// often progress comes, and must not set how much memory the work takes.
constexpr std::size_t kMaxBlockFrames = std::size_t{1} << 20;
// What is done with a block beside the work on it.
using BlockLook = std::function<void(const Block& block, std::size_t frames)>;

// W's frames in steps of whole blocks: about kStepBytes of all the inputs, or one block
// when blocks are larger, or all of them when they are fewer: a short take's buffers are
// its own size. Progress comes once per block, counted in W's bytes.
class ReadSteps {
  public:
    ReadSteps(std::uint64_t frames, const InputSet& set, std::uint32_t blockBytes,
              std::size_t stepBytes = kStepBytes)
        : frames_(frames),
          bytesPerSample_(set.formats[0].Bytes()),
          blockFrames_(std::clamp<std::size_t>(blockBytes / bytesPerSample_, 1, kMaxBlockFrames)),
          readFrames_(static_cast<std::size_t>(std::clamp<std::uint64_t>(
              frames, 1,
              blockFrames_ *
                  std::max<std::size_t>(1, stepBytes / FrameBytesOf(set) / blockFrames_)))) {}

    std::size_t ReadFrames() const { return readFrames_; }
    std::uint64_t TotalFrames() const { return frames_; }
    std::uint64_t TotalBytes() const { return frames_ * bytesPerSample_; }
    std::uint64_t Count() const { return (frames_ + readFrames_ - 1) / readFrames_; }
    // The frames of step `step`, of Count().
    std::size_t Frames(std::uint64_t step) const {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(readFrames_, frames_ - step * readFrames_));
    }

    // Counts `frames` as done, with one Advance for every block they held.
    void Done(std::size_t frames, Events& events) {
        const std::uint64_t from = done_ * bytesPerSample_;
        done_ += frames;
        const std::uint64_t to = done_ * bytesPerSample_;
        const std::uint64_t block = std::uint64_t{blockFrames_} * bytesPerSample_;
        for (std::uint64_t at = from + block; at < to; at += block) events.Advance(at);
        events.Advance(to);
    }

  private:
    std::uint64_t frames_;
    std::uint64_t done_ = 0;
    std::uint32_t bytesPerSample_;
    std::size_t blockFrames_;
    std::size_t readFrames_;
};

// A step's frames handed to the stage that makes them ready for its use, with the slot (0
// or 1) that stage keeps what it makes in, where the use finds it.
using StepWork = std::function<void(const Block& block, std::size_t frames, std::size_t slot)>;

// Reads W's frames from every input step by step; each step is made ready by `prepare`,
// where there is one, then handed to `look` and `use`, with its slot, and `use` says
// whether to go on. Where the system gives threads, the stages work side by side, each on
// a step of its own: the step after next is read on one thread while the next is prepared
// on another, and `look` has this one on a third while `use` has it. Otherwise they take
// their turns. Progress begins here; the caller ends it.
template <class Use>
Outcome ReadAll(ReadSteps& steps, SourceReader& reader, Events& events, const BlockLook& look,
                const StepWork& prepare, Use use) {
    events.Begin(steps.TotalBytes());
    // A block for each stage a step goes through: read, prepared where it is, used.
    const std::uint64_t stages = prepare ? 3 : 2;
    std::vector<Block> blocks;
    for (std::uint64_t i = 0; i < stages; ++i)
        blocks.push_back(reader.NewBlock(steps.ReadFrames()));
    const auto block = [&](std::uint64_t step) -> Block& { return blocks[step % stages]; };
    // After the blocks, so that each ends, its task done, before the blocks go.
    const std::unique_ptr<platform::Worker> ahead = platform::Worker::Start();
    const std::unique_ptr<platform::Worker> preparer =
        prepare ? platform::Worker::Start() : nullptr;
    const std::unique_ptr<platform::Worker> looker = look ? platform::Worker::Start() : nullptr;
    const std::uint64_t count = steps.Count();
    // At turn t, step t is read, step t - 1 prepared and step t - (stages - 1) used.
    for (std::uint64_t t = 0; t < count + stages - 1; ++t) {
        if (events.Cancelled()) return Outcome::Cancelled;
        if (t < count)
            platform::PostOr(ahead.get(), [&, t] { reader.Read(steps.Frames(t), block(t)); });
        if (prepare && t >= 1 && t <= count)
            platform::PostOr(preparer.get(), [&, t] {
                prepare(block(t - 1), steps.Frames(t - 1), static_cast<std::size_t>((t - 1) % 2));
            });
        bool goOn = true;
        const std::uint64_t used = t - (stages - 1);
        if (t >= stages - 1) {
            if (look)
                platform::PostOr(looker.get(),
                                 [&, used] { look(block(used), steps.Frames(used)); });
            goOn = use(block(used), steps.Frames(used), static_cast<std::size_t>(used % 2));
            platform::WaitOn(looker.get());
        }
        platform::WaitOn(preparer.get());
        platform::WaitOn(ahead.get());
        if (!goOn) return Outcome::Failed;
        if (t >= stages - 1) steps.Done(steps.Frames(used), events);
    }
    return Outcome::Done;
}

// Turns the frames read into the output's bytes: copied as they stand where every input
// has the output's format and no gain applies, converted sample by sample otherwise, then
// interleaved. Where the job checks its headroom, the numbers of the channels that may go
// past full scale are measured on the way. A step's converted samples are kept in one of
// two slots, so that the next step can be converted while this one is put in place.
class FrameWriter {
  public:
    FrameWriter(const ConvertJob& job, const InputSet& set, std::size_t maxFrames)
        : size_(set.output.Bytes()),
          output_(set.output),
          levelDb_(job.levelDb + (job.normalise ? 20 * std::log10(GainOf(job.normVal)) : 0)),
          normalised_(job.normalise),
          convertedOf_(set.formats.size()) {
        const bool same = std::all_of(set.formats.begin(), set.formats.end(),
                                      [&](wave::SampleFormat f) { return f == set.output; });
        const double gain = job.normalise ? GainOf(job.normVal) : 1.0;
        const bool plain = job.gains.empty() && !job.aformat;
        if (same && gain == 1.0 && plain) return;
        // Where the formats match, a normalising gain alone rounds toward minus infinity: a
        // sample times NormVal, shifted right by 15 bits.
        const Rounding rounding = same && plain ? Rounding::Down
                                  : job.dither  ? Rounding::Dither
                                                : Rounding::Nearest;
        std::vector<double> gains;
        for (std::size_t c = 0; c < set.formats.size(); ++c) {
            const double weight = job.gains.empty() ? 1.0 : job.gains[c];
            gains.push_back(gain * weight);
            const double factor = FullScale(set.output) / FullScale(set.formats[c]) * gains[c];
            // A channel written as it was read draws no noise: leaving it out changes no
            // other channel's. A decoded channel is never one.
            if (!job.aformat && Unchanged(set.formats[c], set.output, factor)) continue;
            std::optional<Range> range;
            if (MayPass(job, set, c, factor))
                range = job.aformat ? Range{.before = weight, .after = gain} : Range{};
            convertedOf_[c] = converted_.size();
            const std::vector<std::uint8_t> bytes(maxFrames * size_);
            converted_.push_back({c,
                                  factor,
                                  Encoder(set.output, rounding, kDitherSeed * (c + 1)),
                                  {bytes, bytes},
                                  range});
        }
        if (job.aformat)
            mixer_.emplace(*job.aformat, set.rate, set.formats, set.output, job.decoded, gains,
                           std::min(maxFrames, kMixFrames));
        else
            values_.resize(std::min(maxFrames, kChunkFrames));
    }

    // Whether any channel is converted: where none is, Put takes the frames as read.
    bool Converts() const { return !converted_.empty(); }

    // Converts the channels that need it, the step's `frames` at once, into `slot`, and
    // measures those that may pass full scale; where `encode` is false, only measures them.
    void Convert(const Block& in, std::size_t frames, std::size_t slot, bool encode) {
        if (mixer_) {
            Mix(in, frames, slot, encode);
            return;
        }
        for (Converted& k : converted_) {
            if (!encode && !k.range) continue;
            const wave::SampleFormat f = in.Format(k.channel);
            if (OnlyQuietened(f, output_, k.factor)) {
                Quieten(in.Bytes(k.channel), frames, k.bytes[slot].data());
                continue;
            }
            for (std::size_t at = 0; at < frames; at += values_.size()) {
                const std::size_t n = std::min(values_.size(), frames - at);
                Decode(in.Bytes(k.channel) + at * f.Bytes(), f, n, k.factor, values_.data());
                if (k.range) k.range->Take(values_.data(), n);
                if (encode) k.encoder.Encode(values_.data(), n, k.bytes[slot].data() + at * size_);
            }
        }
    }

    wave::SampleFormat Samples() const { return output_; }

    // The refusal of gains that go `overDb` past full scale, with the level that fits.
    event::GainsClip Clip(double overDb) const {
        return {overDb, levelDb_ - overDb, normalised_, output_};
    }

    // Whether any channel is measured.
    bool Measures() const {
        return std::any_of(converted_.begin(), converted_.end(),
                           [](const Converted& k) { return k.range.has_value(); });
    }

    // How far past full scale the numbers measured so far go, in dB: none while they do not.
    std::optional<double> Overshoot() {
        ends_.clear();
        endGains_.clear();
        for (const Converted& k : converted_) {
            if (!k.range) continue;
            ends_.push_back(k.range->Ends());
            endGains_.push_back(k.range->after);
        }
        return bformat::Overshoot(ends_, output_, endGains_, output_);
    }

    // Frames [first, first + count) of the step read into `in` and converted into `slot`,
    // of `channels` in order, at `out`.
    void Put(const Block& in, std::size_t slot, std::span<const std::size_t> channels,
             std::size_t first, std::size_t count, std::uint8_t* out) const {
        std::array<const std::uint8_t*, kMaxChannels> at{};
        for (std::size_t k = 0; k < channels.size(); ++k) {
            const auto converted = convertedOf_[channels[k]];
            at[k] =
                (converted ? converted_[*converted].bytes[slot].data() : in.Bytes(channels[k])) +
                first * size_;
        }
        Interleave({at.data(), channels.size()}, size_, count, out);
    }

    void ReportClipped(Events& events) const {
        std::uint64_t clipped = 0;
        std::uint64_t notANumber = 0;
        for (const Converted& k : converted_) {
            clipped += k.encoder.Clipped();
            notANumber += k.encoder.NotANumber();
        }
        if (clipped != 0 || notANumber != 0) events.Tell(event::Clipped{clipped, notANumber});
    }

  private:
    // Any fixed odd number: the dither of channel c starts from c + 1 times it.
    static constexpr std::uint64_t kDitherSeed = 0x2545F4914F6CDD1Dull;
    // Numbers decoded at a time: few enough to stay in the first-level cache between
    // decoding and encoding them.
    static constexpr std::size_t kChunkFrames = 2048;
    // Frames decoded from the capsules at a time: 512 KiB of numbers for the four.
    static constexpr std::size_t kMixFrames = 16384;

    // A measured channel's numbers, lowest and highest so far, and the gains Overshoot
    // takes them through. A decoded channel's are taken before its gain, which multiplies
    // their ends, and the normalising gain is Overshoot's: its figure is the decoded
    // channel times its gain, then times the normalising one, each product rounded, the
    // same whatever single product of the two its samples are written with.
    struct Range {
        Extremes seen{std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
        double before = 1;
        double after = 1;

        void Take(const double* values, std::size_t count) {
            Extend(values, count, seen.lowest, seen.highest);
        }
        Extremes Ends() const {
            if (seen.lowest > seen.highest) return seen;  // none yet
            const double a = seen.lowest * before;
            const double b = seen.highest * before;
            return {std::min(a, b), std::max(a, b)};
        }
    };

    struct Converted {
        std::size_t channel;
        double factor;
        Encoder encoder;
        // The step's samples in the output's format, in each slot.
        std::array<std::vector<std::uint8_t>, 2> bytes;
        std::optional<Range> range;  // where the channel may pass full scale
    };

    // Whether channel `c`'s numbers may pass an integer output's full scale where the job
    // checks its headroom: a decoded channel's may hold any level, as float samples may.
    static bool MayPass(const ConvertJob& job, const InputSet& set, std::size_t c, double factor) {
        if (!job.headroom) return false;
        if (job.aformat) return set.output.encoding != wave::Encoding::Float;
        // The normalising gain alone saturates integer samples, as the window's NormVal always
        // has: its whole factor is taken from a peak that leaves the most negative out.
        if (job.gains.empty() && set.formats[c].encoding == wave::Encoding::Integer) return false;
        return !WithinSteps(set.formats[c], factor, set.output);
    }

    // The decoded channels' step: measured before their gains, which encoding needs.
    // A piece of the step at a time, each decoded, measured and encoded while its numbers
    // are still in the cache: a step's eight bytes a sample for four channels would not be.
    void Mix(const Block& in, std::size_t frames, std::size_t slot, bool encode) {
        for (std::size_t at = 0; at < frames; at += kMixFrames) {
            const std::size_t n = std::min(kMixFrames, frames - at);
            mixer_->Mix(in, at, n);
            for (Converted& k : converted_)
                if (k.range) k.range->Take(mixer_->Channel(k.channel), n);
            if (!encode) continue;
            mixer_->Weigh(n);
            for (Converted& k : converted_)
                k.encoder.Encode(mixer_->Channel(k.channel), n, k.bytes[slot].data() + at * size_);
        }
    }

    std::size_t size_;
    wave::SampleFormat output_;
    // The level the job asks for, in dB, and whether a normalising gain is part of it.
    double levelDb_;
    bool normalised_;
    // Where in converted_ each channel is, if it is converted.
    std::vector<std::optional<std::size_t>> convertedOf_;
    std::vector<Converted> converted_;
    std::vector<double> values_;
    std::optional<CapsuleMixer> mixer_;
    std::vector<Extremes> ends_;
    std::vector<double> endGains_;
};

// Writes the step's frames straight into the output's own buffer, whole frames at a time:
// one copy fewer than building them apart. A frame the buffer's end would cut goes
// through Write.
bool WriteFrames(const FrameWriter& writer, const Block& in, std::size_t slot, const Output& output,
                 std::size_t frames, std::size_t sampleBytes) {
    DrelWaveFile& out = *output.file;
    const std::size_t frameBytes = output.channels.size() * sampleBytes;
    std::size_t done = 0;
    while (done < frames) {
        std::uint8_t* at = nullptr;
        std::uint32_t room = 0;
        if (Failed(out.DataRoom(&at, &room))) return false;
        const std::size_t n = std::min(frames - done, room / frameBytes);
        if (n == 0) {
            std::array<std::uint8_t, kMaxChannels * sizeof(double)> one{};
            writer.Put(in, slot, output.channels, done, 1, one.data());
            std::uint32_t written = 0;
            const auto bytes = static_cast<std::uint32_t>(frameBytes);
            if (Failed(out.Write(bytes, one.data(), &written)) || written != bytes) return false;
            ++done;
            continue;
        }
        writer.Put(in, slot, output.channels, done, n, at);
        out.Stored(static_cast<std::uint32_t>(n * frameBytes));
        done += n;
    }
    return true;
}

// How many steps of a plain join are read, interleaved and written at once, each on a
// thread of its own, where nothing needs them in turn (see WriteInLanes). On an idle machine
// here a ten-minute join of four 16-bit inputs, its blocks reserved, took 31 ms in three
// lanes of 1 MiB pieces, 33 in four, 38 in two, against 28 ms for writing its bytes alone
// from one buffer in the cache (bench_reference --lanes).
constexpr std::size_t kLanes = 3;

// Where every input is a file of one part and the outputs take its samples as they stand
// (a join, a split, a change of order alone), a step's frames depend on no other step:
// each lane takes every kLanes-th step, reads it at its place in the inputs, builds each
// output's frames in a buffer of its own, writes them at their place in the outputs and has
// the watch look at the step. Nothing is handed from one thread to another on the way, and
// the frames are written from the core whose cache holds them; the kernel takes one write
// to a file at a time, and the lanes read, build and look while another writes. The caller
// counts the progress and asks whether to stop as steps are written, and adds what the
// watch found in order: on the caller, the watch took as long as the lanes at 16 bits, and
// they waited on it. A ten-minute split of a 16-bit file took 31 ms so, against 54 in turn
// and 42 for writing its bytes to one file (bench_write_floor).
// Null where the system gives no threads for the lanes: then the steps are taken in turn.
std::optional<Outcome> WriteInLanes(ReadSteps& steps, SourceReader& reader,
                                    const FrameWriter& writer, std::span<const Output> outputs,
                                    const BlockWatch& watch, Events& events,
                                    std::optional<event::WriteFailed>& failed) {
    const auto frameBytes = [&](const Output& o) {
        return o.channels.size() * writer.Samples().Bytes();
    };
    const auto dataBytes = [&](const Output& o) { return steps.TotalFrames() * frameBytes(o); };
    std::size_t widest = 0;
    for (const Output& o : outputs) widest = std::max(widest, frameBytes(o));
    std::array<std::unique_ptr<platform::Worker>, kLanes> lanes;
    for (auto& lane : lanes)
        if (!(lane = platform::Worker::Start())) return std::nullopt;
    for (const Output& o : outputs)
        if (!o.file->ReserveData(dataBytes(o))) return std::nullopt;
    events.Begin(steps.TotalBytes());
    if (events.Cancelled()) return Outcome::Cancelled;

    const std::uint64_t count = steps.Count();
    // What the watch found in a lane's last steps, until the caller adds it.
    constexpr std::size_t kFound = 2;
    // Each lane's block and frames, how many of its steps are written and looked at, and the
    // samples its inputs lacked. A lane takes its memory on its own thread as it starts and
    // gives it back as it ends, beside the others' work: taken and given back by the caller
    // before and after them, the lanes' 6 MiB cost a ten-minute 16-bit join 4 ms of its 36,
    // most of it the first touch of each page.
    struct Lane {
        Block block;
        std::unique_ptr<std::uint8_t[]> frames;
        std::uint64_t done = 0;
        std::array<Finding, kFound> found;
        std::vector<std::uint64_t> missing;
    };
    std::vector<Lane> held(kLanes);
    // Guarded by `mutex`, with `changed` told of each change.
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // The output whose write failed first.
    std::optional<std::size_t> writeFailed;
    // What a lane or the caller threw (memory running out, say): it stops every lane, and
    // is thrown on once they are all done.
    std::exception_ptr thrown;
    std::uint64_t added = 0;  // the steps whose findings are added
    std::size_t ended = 0;
    const auto done = [&](std::uint64_t step) { return held[step % kLanes].done > step / kLanes; };

    const auto steer = [&](Lane& lane, std::size_t l) {
        lane.block = reader.NewBlock(steps.ReadFrames());
        lane.frames = std::make_unique_for_overwrite<std::uint8_t[]>(steps.ReadFrames() * widest +
                                                                     kMmioPageSize);
        lane.missing.assign(lane.block.Count(), 0);
        std::unique_lock lock(mutex);
        for (std::uint64_t n = 0, step = l; step < count && !stop; ++n, step += kLanes) {
            // This step's findings go where those of kFound steps before went.
            if (n >= kFound && watch)
                changed.wait(lock, [&] { return stop || added > step - kFound * kLanes; });
            if (stop) break;
            lock.unlock();
            const std::size_t frames = steps.Frames(step);
            const std::uint64_t first = step * steps.ReadFrames();
            reader.ReadAt(first, frames, lane.block, lane.missing);
            std::optional<std::size_t> failedOutput;
            for (std::size_t k = 0; k < outputs.size() && !failedOutput; ++k) {
                DrelWaveFile& file = *outputs[k].file;
                // The frames start at their place's offset into its page (see kMmioPageSize).
                const std::uint64_t at = first * frameBytes(outputs[k]);
                std::uint8_t* to = lane.frames.get();
                to +=
                    (file.DataStart() + at - reinterpret_cast<std::uintptr_t>(to)) % kMmioPageSize;
                writer.Put(lane.block, 0, outputs[k].channels, 0, frames, to);
                const auto bytes = static_cast<std::uint32_t>(frames * frameBytes(outputs[k]));
                if (Failed(file.WriteDataAt(at, to, bytes))) failedOutput = k;
            }
            Finding found = !failedOutput && watch ? watch(lane.block, first, frames) : Finding{};
            lock.lock();
            if (!failedOutput) {
                lane.found[n % kFound] = std::move(found);
                ++lane.done;
            } else {
                if (!writeFailed) writeFailed = failedOutput;
                stop = true;
            }
            changed.notify_all();
        }
    };
    const auto run = [&](std::size_t l) {
        Lane& lane = held[l];
        std::exception_ptr threw;
        try {
            steer(lane, l);
        } catch (...) {
            threw = std::current_exception();
        }
        lane.block = {};
        lane.frames.reset();
        const std::scoped_lock lock(mutex);
        if (threw && !thrown) thrown = threw;
        stop = stop || threw;
        ++ended;
        changed.notify_all();
    };
    for (std::size_t l = 0; l < kLanes; ++l) lanes[l]->Post([&run, l] { run(l); });

    // Progress and the findings take the steps in order, as they would one after another.
    bool cancelled = false;
    {
        std::unique_lock lock(mutex);
        std::uint64_t counted = 0;
        try {
            const auto toCount = [&] { return !stop && counted < count && done(counted); };
            const auto toAdd = [&] { return watch && !stop && added < counted; };
            for (;;) {
                changed.wait(lock, [&] { return toCount() || toAdd() || ended == kLanes; });
                if (toCount()) {
                    const std::size_t frames = steps.Frames(counted++);
                    lock.unlock();
                    steps.Done(frames, events);
                    const bool stopping = events.Cancelled();
                    lock.lock();
                    if (stopping) cancelled = stop = true;
                    changed.notify_all();
                } else if (toAdd()) {
                    const std::uint64_t step = added;
                    const Finding found =
                        std::move(held[step % kLanes].found[step / kLanes % kFound]);
                    lock.unlock();
                    if (found) found();
                    lock.lock();
                    ++added;
                    changed.notify_all();
                } else if (ended == kLanes) {
                    break;
                }
            }
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            if (!thrown) thrown = std::current_exception();
            stop = true;
            changed.notify_all();
            changed.wait(lock, [&] { return ended == kLanes; });
        }
    }
    for (auto& lane : lanes) lane->Wait();
    if (thrown) std::rethrow_exception(thrown);
    if (cancelled) return Outcome::Cancelled;
    if (!writeFailed) {
        for (const Lane& lane : held) reader.Count(lane.missing);
        for (std::size_t k = 0; k < outputs.size() && !writeFailed; ++k)
            if (Failed(outputs[k].file->DataWritten(dataBytes(outputs[k])))) writeFailed = k;
        if (!writeFailed) return Outcome::Done;
    }
    const Output& o = outputs[*writeFailed];
    failed = event::WriteFailed{o.name, FailureOf(*o.file)};
    return Outcome::Failed;
}

// Checks what must hold before any output is created; reports and closes the inputs when
// something does not.
bool ReadyToWrite(const ConvertJob& job, std::span<const Output> outputs, const InputSet& set,
                  Events& events) {
    if (const auto why = job.aformat ? Check(*job.aformat, set.rate) : std::nullopt) {
        const bool radius = *why == dsp::AFormatProblem::RadiusOutOfRange;
        events.Tell(event::AFormatUnusable{*why, set.rate,
                                           radius ? *job.aformat->radius : *job.aformat->highPass});
        CloseAll(job.inputs);
        return false;
    }
    for (const Output& o : outputs) {
        if (const auto slot = OutputAmongInputs(job.inputs, o.name)) {
            events.Tell(event::OutputIsInput{*slot, o.name});
            CloseAll(job.inputs);
            return false;
        }
        const std::uint64_t frameBytes = o.channels.size() * set.output.Bytes();
        if (set.frames > (kMaxFileSize - kHeaderSize) / frameBytes) {
            constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
            events.Tell(event::OutputTooLarge{set.frames > (kMost - kHeaderSize) / frameBytes
                                                  ? kMost
                                                  : kHeaderSize + set.frames * frameBytes});
            CloseAll(job.inputs);
            return false;
        }
    }
    return true;
}

// Creates every output, none yet under its name; on a failure, reports it and throws away
// those created.
bool OpenOutputs(const ConvertJob& job, std::span<const Output> outputs, const InputSet& set,
                 WAVEFORMATEXTENSIBLE& format, Events& events) {
    for (const Output& o : outputs) {
        const auto channels = static_cast<std::uint16_t>(o.channels.size());
        format = wave::OutputFormat(set.rate, channels, set.output, job.marking);
        std::vector<std::string> names;
        for (const std::size_t c : o.channels)
            names.push_back(c < job.channelNames.size()
                                ? job.channelNames[c]
                                : ChannelName(Convention::Fuma, wave::kFumaLetters, c));
        o.file->SetExtraChunks(job.metadata ? CarriedChunks(job.inputs, names, format, events)
                                            : std::vector<DrelWaveFile::ExtraChunk>{});
        if (Failed(o.file->Open(o.name.c_str(), &format, DrelWaveFile::kModeWrite,
                                set.frames * channels * set.output.Bytes()))) {
            events.Tell(event::OutputOpenFailed{o.name, FailureOf(*o.file)});
            return false;
        }
    }
    return true;
}

// Every output made complete, then all put in place as one set. Making one complete waits
// on the disk, which can take long: a stop asked for meanwhile is heeded once more before
// the first name is taken; the names are then taken back to back, and not stopped.
Outcome PutInPlace(std::span<const Output> outputs, Events& events) {
    std::vector<DrelWaveFile*> files;
    for (const Output& o : outputs) {
        if (Failed(o.file->Complete())) {
            events.Tell(event::CloseFailed{o.name, FailureOf(*o.file)});
            return Outcome::Failed;
        }
        files.push_back(o.file);
    }
    if (events.Cancelled()) return Outcome::Cancelled;
    if (const std::size_t k = DrelWaveFile::CloseSet(files); k < outputs.size()) {
        events.Tell(event::CloseFailed{outputs[k].name, FailureOf(*outputs[k].file)});
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// What the work that read to `outcome` comes to: the gains' refusal, which outweighs a
// write that failed; that failure; or every output put in place.
Outcome Finish(Outcome outcome, FrameWriter& writer,
               const std::optional<event::WriteFailed>& failed, std::span<const Output> outputs,
               Events& events) {
    if (outcome == Outcome::Cancelled) return outcome;
    if (const auto over = outcome == Outcome::Done ? writer.Overshoot() : std::nullopt) {
        events.Tell(writer.Clip(*over));
        return Outcome::Failed;
    }
    if (failed) {
        events.Tell(*failed);
        return Outcome::Failed;
    }
    return outcome == Outcome::Done ? PutInPlace(outputs, events) : outcome;
}

}  // namespace

ConvertResult Convert(const ConvertJob& job, Events& events) {
    std::vector<std::size_t> all(job.inputs.size());
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
    const Output output{job.output, job.outputName, all};
    return ConvertEach(job, {&output, 1}, events);
}

ConvertResult ConvertEach(const ConvertJob& job, std::span<const Output> outputs, Events& events) {
    ConvertResult result;
    std::optional<InputSet> set = OpenInputs(job.inputs, job.samples, events);
    if (set && job.aformat) EndWithShortest(job.inputs, *set);
    if (!set || !ReadyToWrite(job, outputs, *set, events)) return result;
    ReportLong(job.inputs, *set, job.aformat.has_value(), events);
    result.samples = set->output;
    CheckPartsContinue(job.inputs, events);
    const auto abandon = [&] {
        for (const Output& o : outputs) o.file->Abandon();
        CloseAll(job.inputs);
    };
    if (!OpenOutputs(job, outputs, *set, result.format, events)) {
        abandon();
        return result;
    }

    ReadSteps steps(set->frames, *set, job.blockBytes);
    SourceReader reader(job.inputs, set->formats, steps.ReadFrames());
    FrameWriter writer(job, *set, steps.ReadFrames());
    // Once the gains are known to clip, or a write failed while they still may, the outputs
    // are thrown away and the rest of the inputs only measured: the watch, whose findings
    // are of a written file, looks no further. It reads this beside the write.
    std::atomic<bool> writing = true;
    std::optional<event::WriteFailed> failed;
    BlockLook look;
    std::uint64_t looked = 0;
    if (job.watch)
        look = [&](const Block& block, std::size_t count) {
            if (writing)
                if (const Finding found = job.watch(block, looked, count)) found();
            looked += count;
        };
    const auto stopWriting = [&] {
        for (const Output& o : outputs) o.file->Abandon();
        writing = false;
        return true;
    };
    // Whether the gains were certain to clip once each slot's step was converted: found
    // where the step is converted, heeded where it would be written.
    std::array<bool, 2> clips{};
    StepWork convert;
    if (writer.Converts())
        convert = [&](const Block& block, std::size_t count, std::size_t slot) {
            writer.Convert(block, count, slot, writing);
            clips[slot] = writer.Overshoot().has_value();
        };
    const auto write = [&](const Block& block, std::size_t count, std::size_t slot) {
        if (!writing) return true;
        if (clips[slot]) return stopWriting();
        for (const Output& o : outputs) {
            if (!WriteFrames(writer, block, slot, o, count, set->output.Bytes())) {
                failed = event::WriteFailed{o.name, FailureOf(*o.file)};
                return writer.Measures() && stopWriting();
            }
        }
        return true;
    };
    std::optional<Outcome> inLanes;
    // A job of one piece has nothing to take side by side, and stays in the file's buffer
    // until it is finished, as any short job does.
    if (!writer.Converts() && reader.Positional()) {
        ReadSteps pieces(set->frames, *set, job.blockBytes, kPieceBytes);
        if (pieces.Count() > 1)
            inLanes = WriteInLanes(pieces, reader, writer, outputs, job.watch, events, failed);
    }
    result.outcome = inLanes ? *inLanes : ReadAll(steps, reader, events, look, convert, write);
    result.outcome = Finish(result.outcome, writer, failed, outputs, events);
    // What was padded or clipped is news only about files that were written.
    if (result.outcome == Outcome::Done) {
        ReportShort(job.inputs, reader, events);
        writer.ReportClipped(events);
        result.frames = set->frames;
    }
    abandon();
    events.End();
    return result;
}

ScanResult Scan(const Channels& inputs, std::uint32_t blockBytes, Events& events, bool tellInputs,
                const BlockUse& use) {
    ScanResult result;
    const std::optional<InputSet> set = OpenInputs(inputs, std::nullopt, events, tellInputs);
    if (!set) return result;
    result.widest = set->widest;

    ReadSteps steps(set->frames, *set, blockBytes);
    SourceReader reader(inputs, set->formats, steps.ReadFrames());
    result.outcome = ReadAll(steps, reader, events, {}, {},
                             [&](const Block& block, std::size_t frames, std::size_t) {
                                 use(block, frames, set->widest);
                                 return true;
                             });
    if (result.outcome == Outcome::Done && tellInputs) ReportShort(inputs, reader, events);
    CloseAll(inputs);
    events.End();
    return result;
}

PeakResult MeasurePeak(const Channels& inputs, std::uint32_t blockBytes, Events& events,
                       bool tellInputs) {
    double peak = 0;
    bool samples = false;
    bool numbers = false;
    std::vector<double> values;
    const ScanResult scan =
        Scan(inputs, blockBytes, events, tellInputs,
             [&](const Block& block, std::size_t frames, wave::SampleFormat widest) {
                 for (std::size_t c = 0; c < block.Count(); ++c) {
                     const wave::SampleFormat f = block.Format(c);
                     // Each input's peak in its own scale, then in the widest's: a power of
                     // two.
                     const double p = Peak(block.Bytes(c), f, frames);
                     peak = std::max(peak, p * FullScale(widest) / FullScale(f));
                     // A peak of 0 is silence, or NaN alone: looked at only until a number
                     // is seen.
                     if (numbers || frames == 0) continue;
                     samples = true;
                     values.resize(frames);
                     Decode(block.Bytes(c), f, frames, 1.0, values.data());
                     numbers = p > 0 || std::any_of(values.begin(), values.end(),
                                                    [](double v) { return !std::isnan(v); });
                 }
             });
    return {scan.outcome, peak, scan.widest, samples && !numbers};
}

FieldRun MeasureField(const Channels& inputs, FieldSetup setup, std::uint32_t blockBytes,
                      Events& events) {
    setup.channels = inputs.size();
    // Made at the first block, once W is open and its rate known; a file of no frames
    // has no rate to speak of.
    std::optional<FieldAnalysis> analysis;
    std::vector<std::vector<double>> values(inputs.size());
    std::vector<const double*> pointers(inputs.size());
    const ScanResult scan =
        Scan(inputs, blockBytes, events, true,
             [&](const Block& block, std::size_t frames, wave::SampleFormat /*widest*/) {
                 if (!analysis) {
                     setup.rate = inputs[0].parts[0].wave->Format()->Header().nSamplesPerSec;
                     analysis.emplace(setup);
                 }
                 for (std::size_t c = 0; c < block.Count(); ++c) {
                     const wave::SampleFormat f = block.Format(c);
                     values[c].resize(std::max(values[c].size(), frames));
                     Decode(block.Bytes(c), f, frames, 1 / FullScale(f), values[c].data());
                     pointers[c] = values[c].data();
                 }
                 analysis->Add(pointers, frames);
             });
    if (!analysis) analysis.emplace(setup);
    return {scan.outcome, scan.outcome == Outcome::Done ? analysis->Result() : FieldResult{}};
}

}  // namespace bformat
