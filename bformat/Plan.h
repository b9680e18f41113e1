#pragma once

// What a request means, and the work that does it. The plan resolves the set, arranges
// and names the output's channels with their gains, lists the passes over the inputs
// (the peak for normalising, then the writes, which check a gain's headroom) and runs them,
// reporting through Events as the engine does. The readers and the output files are the
// plan's own; a front end hands it file names and words what it reports.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bformat/Engine.h"
#include "bformat/Request.h"

namespace bformat {

// Why a request has no plan.
enum class Unplannable : std::uint8_t {
    NoSet,              // as many inputs as no set has
    QuadNeedsFour,      // quad is four speakers
    NoAmbixForm,        // AmbiX holds the full-sphere sets only
    ConventionUnknown,  // a conversion of a source whose convention nothing says
    NothingToConvert,   // the source is in the convention asked for already
    CapsulesNotFour,    // A-format is four capsules
    CapsulesToBFormat,  // A-format becomes FuMa or AmbiX, not quad or mono files
};

// One output channel: where it is read from and what is made of it.
struct PlannedChannel {
    // The request's input, or the source's channel.
    std::size_t input = 0;
    // The FuMa letter of a mono input, for saying which one an event is about.
    std::optional<char> letter;
    double gain = 1;
    // As the output's iXML track list gives it, and as a split file is named.
    std::string name;
};

struct WritePass {
    std::string output;
    // Indices into the plan's channels.
    std::vector<std::size_t> channels;
    wave::Marking marking = wave::Marking::BFormat;
    bool metadata = true;
};

struct PlanResult {
    Outcome outcome = Outcome::Failed;
    // Of the last output written: the format (the window keeps it), its samples, frames
    // and rate.
    WAVEFORMATEXTENSIBLE format{};
    wave::SampleFormat samples = wave::kInt16;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    // The files put in place, in the order they were written.
    std::vector<std::string> written;
    // False when the disk would not say it holds one of them (see Events::SyncFailed).
    bool durable = true;
};

class Plan {
  public:
    explicit Plan(Request request);

    // Why there is no plan; none when it can be run.
    std::optional<Unplannable> Problem() const { return problem_; }
    // The FuMa set's letters; empty where the source's set is not known.
    std::string_view Set() const { return set_; }
    const std::vector<PlannedChannel>& Channels() const { return channels_; }
    // Of an A-format job of mono inputs: the capsule each input is, in their order.
    std::optional<dsp::CapsuleOrder> Capsules() const;
    const std::vector<WritePass>& Writes() const { return writes_; }
    // Whether the channels' gains are applied: where the job changes the convention or
    // the level. Otherwise the samples go through as they stand.
    bool AppliesGains() const { return gained_; }
    // The passes: Peak where the normalising gain is to be measured, then the Write, one
    // pass for every output, which also measures whether a gain takes the output past its
    // full scale where one may.
    std::vector<Pass> Passes() const;

    // Runs every pass in turn, stopping at the first that does not finish.
    PlanResult Run(Events& events);
    // The peak pass alone, over every input.
    PeakResult MeasurePeak(Events& events);
    // The sound field of every channel in the plan's order, read as `setup` says.
    FieldRun MeasureField(FieldSetup setup, Events& events);

  private:
    // The letters of the places the mono inputs were given in, in order.
    std::string Places() const;
    // Said and true where the inputs are refused before anything is read: the same file
    // twice, or names that disagree with their places.
    bool Refused(Events& events) const;
    bool NamesRefused(Events& events) const;
    // Told after a write: what the write saw of the inputs on the way.
    class Watch;
    void ArrangeInputs();
    void ArrangeSource();
    void ArrangeCapsules();
    bool MeasuresPeak() const;
    bool MayClip() const;
    PeakResult Peak(Events& events, bool tellInputs);
    std::optional<Outcome> Normalise(Events& events, std::size_t& pass);
    std::size_t PassCount() const;
    // The engine's job for one write, its readers in `waves`.
    ConvertJob Job(const WritePass& write, std::deque<DrelWaveFile>& waves) const;
    bformat::Channels Readers(const std::vector<std::size_t>& channels,
                              std::deque<DrelWaveFile>& waves) const;

    Request request_;
    std::optional<Unplannable> problem_;
    std::string_view set_;
    std::vector<PlannedChannel> channels_;
    // Of an A-format job: which of the decoded W X Y Z each channel is.
    std::vector<std::size_t> decoded_;
    std::vector<WritePass> writes_;
    // Q15, once known.
    std::optional<std::int64_t> normVal_;
    bool gained_ = false;
};

}  // namespace bformat
