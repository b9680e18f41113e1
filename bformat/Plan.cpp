#include "bformat/Plan.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

#include "bformat/Ambix.h"
#include "bformat/Samples.h"
#include "platform/SameFile.h"
#include "takes/TakeSets.h"

namespace bformat {

namespace {

double FactorOf(double db) { return std::pow(10.0, db / 20); }

// The name of a FuMa file, in any case.
bool IsAmbName(const std::string& name) {
    const std::string_view amb = Described(Form::Fuma).extension;
    if (name.size() < amb.size()) return false;
    return std::equal(
        amb.begin(), amb.end(), name.end() - static_cast<std::ptrdiff_t>(amb.size()),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

Plan::Plan(Request request) : request_(std::move(request)) {
    if (request_.aformat)
        ArrangeCapsules();
    else if (request_.source.empty())
        ArrangeInputs();
    else
        ArrangeSource();
    if (request_.normalise) normVal_ = request_.normVal;
}

bool Plan::MeasuresPeak() const { return request_.normalise && !request_.normVal; }

// Mono inputs in FuMa order, or in ACN order as AmbiX signals: written as they stand, as
// quad, or reordered and weighted into the other convention.
void Plan::ArrangeInputs() {
    const std::size_t count = request_.inputs.size();
    const auto set = wave::FumaSet(count);
    if (!set) {
        problem_ = Unplannable::NoSet;
        return;
    }
    set_ = *set;
    if (request_.form == Form::Quad && count != 4) {
        problem_ = Unplannable::QuadNeedsFour;
        return;
    }
    // AmbiX inputs are the set in ACN order; FuMa ones in FuMa order.
    const Convention from = request_.from.value_or(Convention::Fuma);
    const Convention to = Described(request_.form).convention;
    if ((from == Convention::Ambix || to == Convention::Ambix) && !FullSphereOrder(count)) {
        problem_ = Unplannable::NoAmbixForm;
        return;
    }
    const std::string places = Places();
    Reorder order{{}, std::vector<double>(count, 1.0)};
    for (std::size_t c = 0; c < count; ++c) order.from.push_back(c);
    if (from != to) order = *Converting(count, to);
    const double level = FactorOf(request_.gainDb);
    for (std::size_t c = 0; c < count; ++c)
        channels_.push_back({order.from[c], places[order.from[c]], order.gain[c] * level,
                             ChannelName(to, set_, c)});
    // Gains apply where the job changes the convention or the level; otherwise the
    // samples go through as they are.
    gained_ = from != to || request_.gainDb != 0;
    std::vector<std::size_t> all(count);
    for (std::size_t c = 0; c < count; ++c) all[c] = c;
    writes_.push_back({request_.output, all, Described(request_.form).marking, request_.metadata});
}

// One file's channels: converted into the other convention, or split into mono files.
void Plan::ArrangeSource() {
    const std::uint16_t count = request_.sourceChannels;
    const std::optional<Convention> from = request_.from;
    set_ = from == Convention::Fuma ? wave::FumaSet(count).value_or("") : "";
    if (request_.form == Form::Split || request_.form == Form::Look) {
        for (std::size_t k = 0; k < count; ++k) {
            channels_.push_back({k, std::nullopt, 1.0, ChannelName(from, set_, k)});
            if (request_.form == Form::Look) continue;
            writes_.push_back({request_.output + "_" + channels_.back().name +
                                   std::string(Described(Form::Split).extension),
                               {k},
                               Described(Form::Split).marking,
                               // A mono file's recorder chunks would describe another file.
                               false});
        }
        return;
    }
    const Convention to = Described(request_.form).convention;
    if (!from) {
        problem_ = Unplannable::ConventionUnknown;
        return;
    }
    if (*from == to) {
        problem_ = Unplannable::NothingToConvert;
        return;
    }
    const auto order = Converting(count, to);
    if (!order) {
        problem_ = Unplannable::NoAmbixForm;
        return;
    }
    set_ = *wave::FumaSet(count);
    gained_ = true;
    const double level = FactorOf(request_.gainDb);
    std::vector<std::size_t> all(count);
    for (std::size_t c = 0; c < count; ++c) {
        channels_.push_back(
            {order->from[c], std::nullopt, order->gain[c] * level, ChannelName(to, set_, c)});
        all[c] = c;
    }
    writes_.push_back({request_.output, all, Described(request_.form).marking, request_.metadata});
}

// Four capsules, from mono inputs or one file's channels, read in their order and decoded
// to W X Y Z, which are then written as FuMa or AmbiX.
void Plan::ArrangeCapsules() {
    const std::size_t count =
        request_.source.empty() ? request_.inputs.size() : request_.sourceChannels;
    if (count != 4) {
        problem_ = Unplannable::CapsulesNotFour;
        return;
    }
    if (request_.form != Form::Fuma && request_.form != Form::Ambix) {
        problem_ = Unplannable::CapsulesToBFormat;
        return;
    }
    set_ = *wave::FumaSet(count);
    // The decoder gives FuMa: AmbiX reorders and weighs it, as for mono inputs.
    const Convention to = Described(request_.form).convention;
    Reorder order{{0, 1, 2, 3}, std::vector<double>(count, 1.0)};
    if (to == Convention::Ambix) order = *Converting(count, to);
    const double level = FactorOf(request_.gainDb);
    std::vector<std::size_t> all(count);
    for (std::size_t c = 0; c < count; ++c) {
        channels_.push_back({c, std::nullopt, order.gain[c] * level, ChannelName(to, set_, c)});
        decoded_.push_back(order.from[c]);
        all[c] = c;
    }
    gained_ = true;
    writes_.push_back({request_.output, all, Described(request_.form).marking, request_.metadata});
}

std::optional<dsp::CapsuleOrder> Plan::Capsules() const {
    if (!request_.aformat || !request_.source.empty()) return std::nullopt;
    return request_.aformat->capsules;
}

// Whether the write measures its headroom: wherever a gain applies (a change of convention,
// a level, a normalising gain) and the output may be integers, one rule for every gain.
// Which channels it measures the write decides by their formats (WithinSteps): a float
// sample may be past full scale at any gain, an integer only at a gain past unity, and not
// at the normalising gain alone, which saturates it.
bool Plan::MayClip() const {
    if (!request_.checks.headroom || !(gained_ || normVal_)) return false;
    return !request_.samples || request_.samples->encoding != wave::Encoding::Float;
}

std::size_t Plan::PassCount() const { return Passes().size(); }

std::vector<Pass> Plan::Passes() const {
    std::vector<Pass> passes;
    if (MeasuresPeak()) passes.push_back(Pass::Peak);
    // Every output, a split's files too, from one pass over the inputs, which measures on
    // the way whether the gains clip.
    passes.push_back(Pass::Write);
    return passes;
}

bformat::Channels Plan::Readers(const std::vector<std::size_t>& channels,
                                std::deque<DrelWaveFile>& waves) const {
    bformat::Channels readers;
    if (!request_.source.empty()) {
        // Every channel read from the one file, opened once.
        DrelWaveFile* wave = &waves.emplace_back();
        for (const std::size_t c : channels)
            readers.emplace_back(
                std::vector<Part>{
                    {wave, request_.source, static_cast<std::uint16_t>(channels_[c].input)}},
                request_.sourceChannels);
        return readers;
    }
    for (const std::size_t c : channels) {
        std::vector<Part> parts;
        for (const std::string& file : request_.inputs[channels_[c].input])
            parts.push_back({&waves.emplace_back(), file, 0});
        readers.emplace_back(std::move(parts), 1);
    }
    return readers;
}

ConvertJob Plan::Job(const WritePass& write, std::deque<DrelWaveFile>& waves) const {
    ConvertJob job{.inputs = Readers(write.channels, waves),
                   .outputName = write.output,
                   .marking = write.marking,
                   .samples = request_.samples,
                   .dither = request_.dither,
                   .metadata = write.metadata,
                   .normalise = normVal_.has_value(),
                   .blockBytes = request_.blockBytes,
                   .aformat = request_.aformat,
                   .headroom = MayClip(),
                   .levelDb = request_.gainDb};
    if (normVal_) job.normVal = *normVal_;
    for (const std::size_t c : write.channels) {
        job.channelNames.push_back(channels_[c].name);
        if (gained_) job.gains.push_back(channels_[c].gain);
        if (request_.aformat) job.decoded.push_back(decoded_[c]);
    }
    return job;
}

std::optional<Outcome> Plan::Normalise(Events& events, std::size_t& pass) {
    events.Tell(PassStart{Pass::Peak, ++pass, PassCount(), {}});
    // What is said about the inputs comes from the write that follows.
    const PeakResult peak = Peak(events, false);
    if (peak.outcome != Outcome::Done) return peak.outcome;
    normVal_ = NormValFor(peak.peak, peak.format);
    if (!normVal_) events.Tell(event::Silent{});
    return std::nullopt;
}

PeakResult Plan::Peak(Events& events, bool tellInputs) {
    std::deque<DrelWaveFile> waves;
    const ConvertJob job = Job(writes_.front(), waves);
    return bformat::MeasurePeak(job.inputs, request_.blockBytes, events, tellInputs);
}

PeakResult Plan::MeasurePeak(Events& events) {
    events.Tell(PassStart{Pass::Peak, 1, 1, {}});
    return Peak(events, true);
}

FieldRun Plan::MeasureField(FieldSetup setup, Events& events) {
    events.Tell(PassStart{Pass::Field, 1, 1, {}});
    std::vector<std::size_t> all(channels_.size());
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
    std::deque<DrelWaveFile> waves;
    return bformat::MeasureField(Readers(all, waves), setup, request_.blockBytes, events);
}

std::string Plan::Places() const {
    if (request_.from != Convention::Ambix) return std::string(set_);
    std::string places;
    for (const AmbixChannel& c : AmbixChannels(request_.inputs.size())) places += c.fuma;
    return places;
}

bool Plan::Refused(Events& events) const {
    if (!request_.source.empty()) return false;
    std::vector<std::pair<platform::FileIdentity, std::size_t>> seen;
    std::vector<std::string> names;
    for (std::size_t c = 0; c < channels_.size(); ++c)
        for (const std::string& file : request_.inputs[channels_[c].input]) {
            const auto id = platform::IdentityOf(file);
            if (!id) continue;
            for (std::size_t k = 0; k < seen.size(); ++k)
                if (seen[k].first == *id) {
                    events.Tell(event::InputTwice{static_cast<Slot>(c), file,
                                                  static_cast<Slot>(seen[k].second), names[k]});
                    return true;
                }
            seen.emplace_back(*id, c);
            names.push_back(file);
        }
    return request_.checks.names && NamesRefused(events);
}

namespace {

// Capsules are numbered, not named: a B-format channel's name says a file is no capsule,
// and a number is the place of its capsule among those given.
bool CapsuleNamesRefused(const takes::Naming& naming, Events& events) {
    if (naming.parts.front().number == 0) {
        event::CapsulesNamedAsChannels named;
        for (const takes::Naming::Part& p : naming.parts)
            named.inputs.push_back({p.file.string(), p.named});
        events.Tell(named);
        return true;
    }
    event::CapsulesMisnumbered wrong;
    for (const takes::Naming::Part& p : naming.parts)
        if (p.number != p.input + 1)
            wrong.inputs.push_back({p.file.string(), p.number, static_cast<Slot>(p.input)});
    if (wrong.inputs.empty()) return false;
    events.Tell(wrong);
    return true;
}

}  // namespace

bool Plan::NamesRefused(Events& events) const {
    std::vector<std::vector<std::filesystem::path>> inputs;
    for (const std::vector<std::string>& parts : request_.inputs)
        inputs.emplace_back(parts.begin(), parts.end());
    const std::string places = Places();
    const auto naming = takes::NamingOf(inputs, places);
    if (!naming) return false;
    if (request_.aformat) return CapsuleNamesRefused(*naming, events);
    if (!naming->missing.empty()) {
        event::ChannelsMissing missing;
        for (std::size_t k = 0; k < naming->missing.size(); ++k)
            missing.channels.push_back({naming->missingLetters[k], naming->missing[k]});
        events.Tell(missing);
        return true;
    }
    event::NamesDisagree disagree;
    for (const takes::Naming::Part& part : naming->parts)
        if (part.named != places[part.input])
            disagree.inputs.push_back({part.file.string(), part.named, places[part.input]});
    if (disagree.inputs.empty()) return false;
    events.Tell(disagree);
    return true;
}

// What a write sees of the inputs as it reads them: whether two of them hold the same
// samples, every one (each pair compared only while it is alike, so that the cost ends at
// the first difference), and the weighting the first-order channels' levels show. Blocks
// are looked at side by side where the write reads them so; the pairs' findings hold
// whatever the order, and the levels' spans are added in the stream's order.
class Plan::Watch {
    static constexpr std::size_t kFirstOrder = 4;
    static constexpr std::size_t kChunk = 1024;
    static constexpr std::uint64_t kPeriod = 65536;
    static constexpr std::uint64_t kSpan = 8192;
    static constexpr std::size_t kSettle = 1024;

    using Values = std::array<std::vector<double>, kFirstOrder>;

  public:
    // A span a block holds: measured where the block holds all of it, otherwise the
    // block's part of it, to be put together with the rest in turn.
    struct Spanned {
        std::uint64_t span = 0;
        std::optional<BandLevels::Span> measured;
        Values values;
    };
    using Found = std::shared_ptr<std::vector<Spanned>>;

    Watch(const Plan& plan, const bformat::Channels& inputs) : plan_(plan), inputs_(inputs) {
        const Request& r = plan.request_;
        if (!r.source.empty() || r.aformat) {
            if (!r.aformat && r.from && r.form != Form::Split && r.form != Form::Look)
                readAs_ = r.from;
        } else {
            readAs_ = r.from.value_or(Convention::Fuma);
            for (std::size_t i = 0; i < inputs.size(); ++i)
                for (std::size_t j = i + 1; j < inputs.size(); ++j) pairs_.emplace_back(i, j);
        }
        parted_ = std::vector<std::atomic<bool>>(pairs_.size());
        sounded_ = std::vector<std::atomic<bool>>(pairs_.size());
        if (readAs_ && inputs.size() >= kFirstOrder) levels_.emplace(inputs.size());
    }

    // Frames [first, first + frames) of the stream, on any thread: the pairs are told at
    // once, the levels' spans returned for Take. None where there are no levels to find.
    Found Look(const Block& block, std::uint64_t first, std::size_t frames) const {
        for (std::size_t p = 0; p < pairs_.size(); ++p) {
            if (parted_[p].load(std::memory_order_relaxed)) continue;
            const auto [i, j] = pairs_[p];
            const bool sounded = sounded_[p].load(std::memory_order_relaxed);
            const Likeness like = block.Format(i) == block.Format(j)
                                      ? SameBytes(block, i, j, frames, sounded)
                                      : SameValues(block, i, j, frames, sounded);
            if (like == Likeness::Parted) parted_[p].store(true, std::memory_order_relaxed);
            if (like == Likeness::Sounded) sounded_[p].store(true, std::memory_order_relaxed);
        }
        if (!levels_) return {};
        auto found = std::make_shared<std::vector<Spanned>>();
        const std::uint64_t end = first + frames;
        for (std::uint64_t span = first / kPeriod * kPeriod; span < end; span += kPeriod) {
            const std::uint64_t from = std::max(span, first);
            const std::uint64_t to = std::min(span + kSpan, end);
            if (from >= to) continue;
            Spanned& s = found->emplace_back();
            s.span = span;
            const auto at = static_cast<std::size_t>(from - first);
            const auto n = static_cast<std::size_t>(to - from);
            if (from == span && n == kSpan) {
                s.measured = Measure(n, [&](std::size_t k, std::size_t m, double* const* out) {
                    DecodeFirstOrder(block, at + k, m, out);
                });
                continue;
            }
            for (std::vector<double>& v : s.values) v.resize(n);
            DecodeFirstOrder(block, at, n, Pointers(s.values).data());
        }
        return found;
    }

    // What Look found, block by block in the stream's order.
    void Take(std::vector<Spanned>& found) {
        for (Spanned& s : found) {
            if (pending_ && pending_->span != s.span) AddPending();
            if (s.measured) {
                levels_->Add(*s.measured);
                continue;
            }
            if (!pending_) {
                pending_ = std::move(s);
            } else {
                for (std::size_t c = 0; c < kFirstOrder; ++c)
                    pending_->values[c].insert(pending_->values[c].end(), s.values[c].begin(),
                                               s.values[c].end());
            }
            if (pending_->values[0].size() == kSpan) AddPending();
        }
    }

    void Tell(Events& events) {
        bool copied = false;
        for (std::size_t p = 0; p < pairs_.size(); ++p) {
            const auto [i, j] = pairs_[p];
            if (parted_[p] || !sounded_[p]) continue;
            events.Tell(event::SameSamples{static_cast<Slot>(j), FileOf(j), static_cast<Slot>(i),
                                           FileOf(i)});
            copied = true;
        }
        if (!levels_) return;
        AddPending();
        // Capsules where the levels do not show the convention read: a field of that
        // convention with a source near a corner of the cube can have capsules' sums too.
        const Weighting shown = levels_->Levels();
        if (shown != WeightingOf(*readAs_) && levels_->LikeCapsules()) {
            events.Tell(event::LikeCapsules{});
            return;
        }
        // The other convention's weighting, or N3D where the channels move as a field's:
        // independent channels of one level show N3D's levels too, and with a copy among
        // them they move together.
        const Weighting other = *readAs_ == Convention::Fuma ? Weighting::Sn3d : Weighting::Fuma;
        if (shown == other || (shown == Weighting::N3d && !copied && levels_->Directed()))
            events.Tell(event::LevelsDisagree{*readAs_, shown, levels_->Ratio()});
    }

  private:
    enum class Likeness { Parted, Alike, Sounded };

    // Two channels of one format: alike while their bytes are; sounded once they have held
    // anything but zeros.
    static Likeness SameBytes(const Block& block, std::size_t i, std::size_t j, std::size_t frames,
                              bool sounded) {
        const std::size_t bytes = frames * block.Format(i).Bytes();
        const std::uint8_t* b = block.Bytes(i);
        if (std::memcmp(b, block.Bytes(j), bytes) != 0) return Likeness::Parted;
        if (sounded || std::all_of(b, b + bytes, [](std::uint8_t v) { return v == 0; }))
            return Likeness::Alike;
        return Likeness::Sounded;
    }

    // A channel copied into another format keeps its values, as fractions of full scale, to
    // within a step of the coarser format, or of float's rounding: alike while they are;
    // sounded once one has been past that, which silence and the last bits of noise are not.
    static Likeness SameValues(const Block& block, std::size_t i, std::size_t j, std::size_t frames,
                               bool sounded) {
        const wave::SampleFormat fi = block.Format(i);
        const wave::SampleFormat fj = block.Format(j);
        const double step = std::max(StepOf(fi), StepOf(fj));
        const double rounding = std::max(RoundingOf(fi), RoundingOf(fj));
        std::array<double, kChunk> a;
        std::array<double, kChunk> b;
        for (std::size_t k = 0; k < frames; k += kChunk) {
            const std::size_t n = std::min(kChunk, frames - k);
            Decode(block.Bytes(i) + k * fi.Bytes(), fi, n, 1 / FullScale(fi), a.data());
            Decode(block.Bytes(j) + k * fj.Bytes(), fj, n, 1 / FullScale(fj), b.data());
            for (std::size_t m = 0; m < n; ++m) {
                const double within = step + rounding * std::max(std::abs(a[m]), std::abs(b[m]));
                // NaN is no value of a copy.
                if (!(std::abs(a[m] - b[m]) <= within)) return Likeness::Parted;
                sounded = sounded || std::abs(a[m]) > within;
            }
        }
        return sounded ? Likeness::Sounded : Likeness::Alike;
    }

    // An integer format's step, as a fraction of full scale; float's is relative.
    static double StepOf(wave::SampleFormat f) {
        return f.encoding == wave::Encoding::Integer ? 1 / FullScale(f) : 0;
    }
    static double RoundingOf(wave::SampleFormat f) {
        if (f.encoding == wave::Encoding::Integer) return 0;
        return f.bits == 32 ? std::numeric_limits<float>::epsilon()
                            : std::numeric_limits<double>::epsilon();
    }

    std::string FileOf(std::size_t c) const {
        return plan_.request_.inputs[plan_.channels_[c].input].front();
    }

    static std::array<double*, kFirstOrder> Pointers(Values& values) {
        std::array<double*, kFirstOrder> p{};
        for (std::size_t c = 0; c < kFirstOrder; ++c) p[c] = values[c].data();
        return p;
    }

    static void DecodeFirstOrder(const Block& block, std::size_t at, std::size_t frames,
                                 double* const* out) {
        for (std::size_t c = 0; c < kFirstOrder; ++c) {
            const wave::SampleFormat f = block.Format(c);
            Decode(block.Bytes(c) + at * f.Bytes(), f, frames, 1 / FullScale(f), out[c]);
        }
    }

    // The levels of one span of `frames`, each begun afresh and its first kSettle frames
    // only settling the filters: a ratio of energies needs no more, and the write's own cost
    // stays that of copying. `decode(at, n, out)` gives n of its frames from `at`, taken
    // kChunk at a time whether the span was in one block or put together from two, so that
    // its sums are the same.
    template <class Decoder>
    BandLevels::Span Measure(std::size_t frames, Decoder decode) const {
        BandLevels::Span span(inputs_.size(), Rate(), std::min(kSettle, frames));
        std::array<std::array<double, kChunk>, kFirstOrder> values;
        std::array<double*, kFirstOrder> at{};
        for (std::size_t c = 0; c < kFirstOrder; ++c) at[c] = values[c].data();
        for (std::size_t k = 0; k < frames; k += kChunk) {
            const std::size_t n = std::min(kChunk, frames - k);
            decode(k, n, at.data());
            span.Add(at, n);
        }
        return span;
    }

    std::uint32_t Rate() const {
        return inputs_[0].parts[0].wave->Format()->Header().nSamplesPerSec;
    }

    // The span put together so far, which the stream's end may have cut short.
    void AddPending() {
        if (!pending_) return;
        Values& v = pending_->values;
        levels_->Add(Measure(v[0].size(), [&](std::size_t k, std::size_t m, double* const* out) {
            for (std::size_t c = 0; c < kFirstOrder; ++c)
                std::copy_n(v[c].begin() + static_cast<std::ptrdiff_t>(k), m, out[c]);
        }));
        pending_.reset();
    }

    const Plan& plan_;
    const bformat::Channels& inputs_;
    std::vector<std::pair<std::size_t, std::size_t>> pairs_;
    // Written by the looks, read once they are done.
    mutable std::vector<std::atomic<bool>> parted_;
    mutable std::vector<std::atomic<bool>> sounded_;
    std::optional<Convention> readAs_;
    std::optional<BandLevels> levels_;
    std::optional<Spanned> pending_;
};

PlanResult Plan::Run(Events& events) {
    PlanResult result;
    if (Refused(events)) return result;
    std::size_t pass = 0;
    if (MeasuresPeak()) {
        if (const auto stopped = Normalise(events, pass)) {
            result.outcome = *stopped;
            return result;
        }
    }
    // Every file from one pass over the inputs, each the channels of its write, in order;
    // none takes its name unless all are complete.
    events.Tell(PassStart{Pass::Write, ++pass, PassCount(), writes_.front().output});
    std::vector<std::size_t> all;
    std::deque<DrelWaveFile> files(writes_.size());
    std::vector<Output> outputs;
    for (std::size_t k = 0; k < writes_.size(); ++k) {
        std::vector<std::size_t> held;
        for (const std::size_t c : writes_[k].channels) {
            held.push_back(all.size());
            all.push_back(c);
        }
        files[k].SetSync(request_.sync);
        outputs.push_back({&files[k], writes_[k].output, std::move(held), writes_[k].marking,
                           writes_[k].metadata});
    }
    for (const WritePass& write : writes_)
        if (request_.form == Form::Ambix && IsAmbName(write.output))
            events.Tell(event::AmbixNamedAmb{write.output});
    std::deque<DrelWaveFile> waves;
    ConvertJob job = Job({{}, all, writes_.front().marking, writes_.front().metadata}, waves);
    Watch watch(*this, job.inputs);
    job.watch = [&watch](const Block& block, std::uint64_t first, std::size_t frames) -> Finding {
        const Watch::Found found = watch.Look(block, first, frames);
        if (!found) return {};
        return [&watch, found] { watch.Take(*found); };
    };
    const ConvertResult done = ConvertEach(job, outputs, events);
    result.outcome = done.outcome;
    if (done.outcome != Outcome::Done) return result;
    watch.Tell(events);
    result.format = done.format;
    result.samples = done.samples;
    result.frames = done.frames;
    result.rate = done.format.Format.nSamplesPerSec;
    for (std::size_t k = 0; k < writes_.size(); ++k) {
        result.written.push_back(writes_[k].output);
        if (files[k].SyncFailed()) {
            events.Tell(event::SyncFailed{writes_[k].output, FailureOf(files[k])});
            result.durable = false;
        }
    }
    return result;
}

}  // namespace bformat
