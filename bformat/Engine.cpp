#include "bformat/Engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "bformat/Convert.h"
#include "bformat/Inputs.h"
#include "bformat/Metadata.h"
#include "bformat/Pipeline.h"
#include "bformat/WaveSink.h"

namespace bformat {

FileFailure FailureOf(const DrelWaveFile& wave) {
    return {wave.LastError(), wave.SystemError(), wave.OutputRefusal(), wave.Unopened()};
}

namespace {

// The write's watch as a stage that only looks: while the outputs are written, since its
// findings are of a written file.
class WatchStage final : public Stage {
  public:
    WatchStage(const BlockWatch& watch, const std::atomic<bool>& writing)
        : watch_(watch), writing_(writing) {}

    Needs Says() const override { return {.onlyLooks = true}; }
    void Prepare(Piece& /*piece*/, std::size_t /*frames*/) override {}
    void Process(Piece& piece) override {
        if (writing_) piece.found = watch_(piece.read, piece.first, piece.frames);
    }

  private:
    const BlockWatch& watch_;
    const std::atomic<bool>& writing_;
};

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
        format = wave::OutputFormat(set.rate, channels, set.output, o.marking);
        std::vector<std::string> names;
        for (const std::size_t c : o.channels)
            names.push_back(c < job.channelNames.size()
                                ? job.channelNames[c]
                                : ChannelName(Convention::Fuma, wave::kFumaLetters, c));
        o.file->SetExtraChunks(o.metadata ? CarriedChunks(job.inputs, names, format, events)
                                          : std::vector<DrelWaveFile::ExtraChunk>{});
        if (Failed(o.file->Open(o.name.c_str(), &format, DrelWaveFile::kModeWrite,
                                set.frames * channels * set.output.Bytes()))) {
            events.Tell(event::OutputOpenFailed{o.name, FailureOf(*o.file)});
            return false;
        }
    }
    return true;
}

// Every sink made complete, then all put in place as one set. Making one complete waits on
// the disk, which can take long: a stop asked for meanwhile is heeded once more before the
// first name is taken; the names are then taken back to back, and not stopped.
Outcome PutInPlace(std::span<Sink* const> sinks, Events& events) {
    for (Sink* s : sinks) {
        if (!s->Complete()) {
            events.Tell(event::CloseFailed{s->Name(), s->Failure()});
            return Outcome::Failed;
        }
    }
    if (events.Cancelled()) return Outcome::Cancelled;
    if (const std::size_t k = sinks.front()->CommitSet(sinks); k < sinks.size()) {
        events.Tell(event::CloseFailed{sinks[k]->Name(), sinks[k]->Failure()});
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// One write of every output: the sinks, the stages the job's samples go through, and what
// the pass found on the way.
class Write {
  public:
    Write(const ConvertJob& job, std::span<const Output> outputs, const InputSet& set)
        : steps_(set.frames, set, job.blockBytes),
          reader_(job.inputs, set.formats, steps_.ReadFrames()),
          convert_(job, set, steps_.ReadFrames(), writing_),
          pieces_(set.frames, set, job.blockBytes, kPieceBytes) {
        for (const Output& o : outputs)
            sinks_.push_back(std::make_unique<WaveSink>(*o.file, o.name, o.channels,
                                                        set.output.Bytes(), set.frames));
        for (const auto& s : sinks_) sinkList_.push_back(s.get());
        if (convert_.Converts()) stages_.push_back(&convert_);
        if (job.watch) {
            watch_.emplace(job.watch, writing_);
            stages_.push_back(&*watch_);
        }
    }

    // Side by side where it can be, in turn otherwise; a job of one piece has nothing to
    // take side by side, and stays in the file's buffer until it is finished, as any short
    // job does.
    Outcome Run(Events& events) {
        std::optional<Outcome> inLanes;
        std::optional<std::size_t> failedSink;
        if (pieces_.Count() > 1)
            inLanes = RunInLanes(pieces_, reader_, stages_, sinkList_, events, failedSink);
        if (failedSink) failed_ = event::WriteFailed{Name(*failedSink), Failure(*failedSink)};
        return inLanes ? *inLanes
                       : RunInTurn(
                             steps_, reader_, stages_,
                             [this](const Piece& piece) { return Take(piece); }, events);
    }

    // What the work that read to `outcome` comes to: the gains' refusal, which outweighs a
    // write that failed; that failure; or every output put in place.
    Outcome Finish(Outcome outcome, Events& events) {
        if (outcome == Outcome::Cancelled) return outcome;
        if (const auto over = outcome == Outcome::Done ? convert_.Overshoot() : std::nullopt) {
            events.Tell(convert_.Clip(*over));
            return Outcome::Failed;
        }
        if (failed_) {
            events.Tell(*failed_);
            return Outcome::Failed;
        }
        return outcome == Outcome::Done ? PutInPlace(sinkList_, events) : outcome;
    }

    // What was padded or clipped is news only about files that were written.
    void ReportDone(const Channels& inputs, Events& events) const {
        ReportShort(inputs, reader_, events);
        convert_.ReportClipped(events);
    }

  private:
    const std::string& Name(std::size_t k) const { return sinks_[k]->Name(); }
    FileFailure Failure(std::size_t k) const { return sinks_[k]->Failure(); }

    // Once the gains are known to clip, or a write failed while they still may, the
    // outputs are thrown away and the rest of the inputs only measured: the watch, whose
    // findings are of a written file, looks no further.
    bool StopWriting() {
        for (const auto& s : sinks_) s->Abandon();
        writing_ = false;
        return true;
    }

    bool Take(const Piece& piece) {
        if (!writing_) return true;
        if (piece.overRange) return StopWriting();
        for (std::size_t k = 0; k < sinks_.size(); ++k) {
            if (!sinks_[k]->Append(piece)) {
                failed_ = event::WriteFailed{Name(k), Failure(k)};
                return convert_.Measures() && StopWriting();
            }
        }
        return true;
    }

    // Read beside the write by the stages.
    std::atomic<bool> writing_ = true;
    ReadSteps steps_;
    SourceReader reader_;
    ConvertStage convert_;
    std::optional<WatchStage> watch_;
    ReadSteps pieces_;
    std::vector<std::unique_ptr<Sink>> sinks_;
    std::vector<Sink*> sinkList_;
    std::vector<Stage*> stages_;
    std::optional<event::WriteFailed> failed_;
};

}  // namespace

ConvertResult Convert(const ConvertJob& job, Events& events) {
    std::vector<std::size_t> all(job.inputs.size());
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
    const Output output{job.output, job.outputName, all, job.marking, job.metadata};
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
    Write write(job, outputs, *set);
    result.outcome = write.Finish(write.Run(events), events);
    if (result.outcome == Outcome::Done) {
        write.ReportDone(job.inputs, events);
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
    result.outcome = RunInTurn(
        steps, reader, {},
        [&](const Piece& piece) {
            use(piece.read, piece.frames, set->widest);
            return true;
        },
        events);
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
