#include "bformat/Analysis.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "bformat/Ambix.h"
#include "dsp/Filters.h"

namespace bformat {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The band where first-order microphones are accurate: below it their capsules' spacing
// no longer tells directions apart, above it the spacing aliases.
constexpr double kLowHz = 200;
constexpr double kHighHz = 2000;
// How far from 1, 2 or 3 the ratio of the levels may be and still name a weighting: 20%,
// as a ratio, which keeps 2 and 3 apart.
const double kRatioTolerance = std::log(1.2);
const double kSilentPower = std::pow(10.0, kSilentDbfs / 10);
// How long the band's filters run before a reading counts what they give: the high-pass's
// answer to a step, such as a DC offset's at the first sample, has fallen by e^-22 (its
// poles' decay is 2 pi 200 Hz / sqrt 2).
constexpr double kSettleSeconds = 0.025;
// The first-order channels a reading uses: W and three more.
constexpr std::size_t kBanded = 4;
static_assert(kBanded <= dsp::kMaxBands);
// The share of the energy that must move with W, span by span, for the channels to be a
// field: unrelated signals of one level show a few hundredths, a plane wave all of it.
constexpr double kDirected = 0.25;
// A tetrahedral microphone's capsules: their energies within a factor of 4 (6 dB) of one
// another, each pair's correlation at least 0.5 (ideal cardioids in sound from everywhere
// show 2/3, a plane wave 1), and the field they make, taken as capsules, with levels within
// a factor of 1.5 of a field's own: cardioids a fifth wider or narrower.
constexpr double kCapsuleSpread = 4;
constexpr double kCapsulesAlike = 0.5;
constexpr double kCapsuleRatio = 1.5;

double Db(double power) {
    return power > 0 ? 10 * std::log10(power) : -std::numeric_limits<double>::infinity();
}

// Kept below half the rate, so that a low rate still gets a stable filter.
double Corner(double hz, std::uint32_t rate) { return std::min(hz, 0.45 * rate); }

// The band-limited products of the first four channels over some frames: every field
// figure is a quadratic form of them.
struct Sums {
    std::array<std::array<double, kBanded>, kBanded> c{};
    std::uint64_t frames = 0;

    Sums& operator+=(const Sums& o) {
        for (std::size_t i = 0; i < kBanded; ++i)
            for (std::size_t j = 0; j < kBanded; ++j) c[i][j] += o.c[i][j];
        frames += o.frames;
        return *this;
    }
};

// Which channels hold X, Y and Z, and what takes W, X, Y, Z to SN3D.
struct Reading {
    std::array<std::size_t, 3> xyz{1, 2, 3};
    bool hasZ = true;
    std::array<double, kBanded> gain{1, 1, 1, 1};  // W, X, Y, Z
};

Reading ReadingOf(std::size_t channels, Convention c, bool n3d) {
    Reading r;
    if (c == Convention::Ambix) {
        r.xyz = {3, 1, 2};
        if (n3d) r.gain = {1, 1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
        return r;
    }
    const std::string_view set = wave::FumaSet(channels).value_or("WXYZ");
    r.hasZ = set.find('Z') != std::string_view::npos;
    r.xyz = {set.find('X'), set.find('Y'), r.hasZ ? set.find('Z') : 0};
    r.gain = {std::numbers::sqrt2, 1, 1, r.hasZ ? 1.0 : 0.0};
    return r;
}

// X, Y and Z are channels 1 to 3 in both orders when the set's first order is whole.
bool WholeFirstOrder(std::size_t channels) {
    const auto set = wave::FumaSet(channels);
    return set && set->find('Z') != std::string_view::npos;
}

// X, Y and Z's energy against W's, where there is enough of it to say anything.
double RatioOf(double w, double xyz, std::uint64_t frames, std::size_t channels) {
    const bool enough = frames > 0 && (w + xyz) / static_cast<double>(frames) >= kSilentPower;
    return WholeFirstOrder(channels) && enough && w > 0 ? xyz / w : kNaN;
}

Weighting WeightingOfRatio(double ratio) {
    if (!(ratio > 0)) return Weighting::Unclear;
    constexpr std::array<std::pair<double, Weighting>, 3> kNear = {
        {{1, Weighting::Sn3d}, {2, Weighting::Fuma}, {3, Weighting::N3d}}};
    for (const auto& [target, w] : kNear)
        if (std::abs(std::log(ratio / target)) < kRatioTolerance) return w;
    return Weighting::Unclear;
}

// W, X, Y, Z in SN3D: the pressure and the velocity's three parts.
struct Field {
    std::array<std::array<double, kBanded>, kBanded> c{};
    double frames = 0;
};

Field FieldOf(const Sums& s, const Reading& r) {
    const std::array<std::size_t, kBanded> at = {0, r.xyz[0], r.xyz[1], r.xyz[2]};
    Field f;
    for (std::size_t i = 0; i < kBanded; ++i)
        for (std::size_t j = 0; j < kBanded; ++j)
            f.c[i][j] = s.c[at[i]][at[j]] * r.gain[i] * r.gain[j];
    f.frames = static_cast<double>(s.frames);
    return f;
}

// The intensity's direction, and how much of the energy it carries: a plane wave's
// intensity is all its energy, sound from everywhere carries none.
Direction DirectionOf(const Field& f, bool hasZ) {
    const double ix = f.c[0][1], iy = f.c[0][2], iz = f.c[0][3];
    const double energy = (f.c[0][0] + f.c[1][1] + f.c[2][2] + f.c[3][3]) / 2;
    if (f.frames == 0 || energy / f.frames < kSilentPower) return {kNaN, kNaN, kNaN};
    const double toDeg = 180 / std::numbers::pi;
    const double flat = std::hypot(ix, iy);
    const double intensity = std::hypot(flat, iz);
    return {std::atan2(iy, ix) * toDeg, hasZ ? std::atan2(iz, flat) * toDeg : kNaN,
            std::clamp(1 - intensity / energy, 0.0, 1.0)};
}

// The inverse of a symmetric positive-definite matrix, by Gauss-Jordan elimination.
using Matrix = std::array<std::array<double, kBanded>, kBanded>;
Matrix Inverse(Matrix a) {
    Matrix inv{};
    for (std::size_t i = 0; i < kBanded; ++i) inv[i][i] = 1;
    for (std::size_t i = 0; i < kBanded; ++i) {
        const double pivot = a[i][i];
        for (std::size_t j = 0; j < kBanded; ++j) {
            a[i][j] /= pivot;
            inv[i][j] /= pivot;
        }
        for (std::size_t k = 0; k < kBanded; ++k) {
            if (k == i) continue;
            const double f = a[k][i];
            for (std::size_t j = 0; j < kBanded; ++j) {
                a[k][j] -= f * a[i][j];
                inv[k][j] -= f * inv[i][j];
            }
        }
    }
    return inv;
}

// How much of the field's energy comes from each cell, by the beam that passes a plane
// wave from that cell whole and lets through as little else as it can (1 / a'C^-1 a for
// the cell's plane wave a = (1, u) in SN3D): one plane wave is a spot, two uncorrelated
// sources two spots, sound from everywhere an even field. The beam is loaded with a tenth
// of the mean energy per channel, which keeps a spot a few tens of degrees wide and the
// map's range near 16 dB, as a first-order microphone can tell directions apart.
EnergyMap MapOf(const Field& f, bool hasZ) {
    EnergyMap map;
    map.energy.assign(EnergyMap::kColumns * EnergyMap::kRows, 0);
    if (f.frames == 0) return map;
    Matrix c = f.c;
    double trace = 0;
    for (std::size_t i = 0; i < kBanded; ++i) trace += c[i][i] /= f.frames;
    if (!(trace > 0)) return map;
    for (std::size_t i = 0; i < kBanded; ++i)
        for (std::size_t j = 0; j < kBanded; ++j)
            if (i != j) c[i][j] /= f.frames;
    for (std::size_t i = 0; i < kBanded; ++i) c[i][i] += 0.1 * trace / kBanded;
    const Matrix inv = Inverse(c);
    const double toRad = std::numbers::pi / 180;
    for (std::size_t row = 0; row < EnergyMap::kRows; ++row) {
        const double el = EnergyMap::ElevationOf(static_cast<double>(row)) * toRad;
        for (std::size_t col = 0; col < EnergyMap::kColumns; ++col) {
            const double az = EnergyMap::AzimuthOf(static_cast<double>(col)) * toRad;
            const std::array<double, kBanded> a = {1, std::cos(az) * std::cos(el),
                                                   std::sin(az) * std::cos(el),
                                                   hasZ ? std::sin(el) : 0};
            double form = 0;
            for (std::size_t i = 0; i < kBanded; ++i)
                for (std::size_t j = 0; j < kBanded; ++j) form += a[i] * inv[i][j] * a[j];
            map.energy[row * EnergyMap::kColumns + col] = 1 / form;
        }
    }
    return map;
}

struct MeterDeleter {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

}  // namespace

double EnergyMap::AzimuthOf(double column) { return 180 - (column + 0.5) * 360 / kColumns; }
double EnergyMap::ElevationOf(double row) { return 90 - (row + 0.5) * 180 / kRows; }

BandLevels::Span::Span(std::size_t channels, std::uint32_t rate, std::size_t settling)
    : whole_(WholeFirstOrder(channels)), settling_(settling) {
    if (!whole_) return;
    for (std::size_t c = 0; c < kBanded; ++c) {
        highs_[c] = dsp::HighPass(Corner(kLowHz, rate), rate);
        lows_[c] = dsp::LowPass(Corner(kHighHz, rate), rate);
    }
}

namespace {

constexpr std::size_t kPiece = 256;
using Piece = std::array<std::array<double, kPiece>, kBanded>;
using Marks = std::array<bool, kPiece>;

// Points each of `in`'s first `count` channels' `n` samples that holds a value that is not
// finite at a copy in `clean` with those values 0, marking their frames in `bad`; whether
// there were any.
bool Cleaned(std::size_t count, std::array<const double*, kBanded>& in, Piece& clean, std::size_t n,
             Marks& bad) {
    bool any = false;
    for (std::size_t c = 0; c < count; ++c) {
        const double* v = in[c];
        if (std::all_of(v, v + n, [](double x) { return std::isfinite(x); })) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const bool finite = std::isfinite(v[i]);
            clean[c][i] = finite ? v[i] : 0;
            bad[i] = bad[i] || !finite;
        }
        in[c] = clean[c].data();
        any = true;
    }
    return any;
}

// The band of the first `count` channels, a few hundred frames at a time on the stack, each
// sample that is not finite run through as 0, so that it does not stay in the filters.
// `take(band, at, from, n, bad)` is given each piece, `at` frames into these, whose frames
// from `from` to `n` are past the stream's first `settling` and may be counted; `bad` marks
// the frames that held a value that is not finite, or is null where none did. The filters
// are settled after, as `seen` frames become `seen + frames`.
template <class Take>
void RunPieces(std::size_t count, dsp::Biquad* highs, dsp::Biquad* lows,
               std::span<const double* const> channels, std::size_t frames, std::uint64_t seen,
               std::uint64_t settling, Take take) {
    Piece band;
    Piece clean;
    std::array<double*, kBanded> out{};
    std::array<const double*, kBanded> in{};
    for (std::size_t c = 0; c < kBanded; ++c) out[c] = band[c].data();
    for (std::size_t at = 0; at < frames; at += kPiece) {
        const std::size_t n = std::min(kPiece, frames - at);
        for (std::size_t c = 0; c < count; ++c) in[c] = channels[c] + at;
        Marks bad{};
        const bool unclean = Cleaned(count, in, clean, n, bad);
        dsp::RunBands(count, highs, lows, in.data(), out.data(), n);
        const std::uint64_t from = seen + at >= settling ? 0 : settling - (seen + at);
        take(band, at, static_cast<std::size_t>(std::min<std::uint64_t>(n, from)), n,
             unclean ? &bad : nullptr);
    }
    for (std::size_t c = 0; c < count; ++c) {
        dsp::Settle(highs[c]);
        dsp::Settle(lows[c]);
    }
}

}  // namespace

void BandLevels::Span::Add(std::span<const double* const> channels, std::size_t frames) {
    if (!whole_) return;
    Products sums{};
    RunPieces(
        kBanded, highs_.data(), lows_.data(), channels, frames, seen_, settling_,
        [&](const Piece& band, std::size_t, std::size_t from, std::size_t n, const Marks* bad) {
            if (bad)
                nonFinite_ += static_cast<std::uint64_t>(
                    std::count(bad->begin() + from, bad->begin() + n, true));
            for (std::size_t i = 0; i < kBanded; ++i)
                for (std::size_t j = i; j < kBanded; ++j) {
                    double sum = 0;
                    for (std::size_t k = from; k < n; ++k) sum += band[i][k] * band[j][k];
                    sums[i][j] += sum;
                }
        });
    for (std::size_t i = 0; i < kBanded; ++i)
        for (std::size_t j = i; j < kBanded; ++j) products_[i][j] += sums[i][j];
    seen_ += frames;
}

BandLevels::BandLevels(std::size_t channels) : channels_(channels) {}

void BandLevels::Add(const Span& span) {
    if (!span.whole_) return;
    const Products& p = span.products_;
    for (std::size_t i = 0; i < kBanded; ++i)
        for (std::size_t j = i; j < kBanded; ++j) products_[i][j] += p[i][j];
    frames_ += span.seen_ - std::min(span.seen_, span.settling_) - span.nonFinite_;
    // How much of the span's energy moves with W: the correlation of W with the velocity the
    // next three channels would be, whatever their weighting.
    const double xyz = p[1][1] + p[2][2] + p[3][3];
    const double moving = std::sqrt(p[0][0] * xyz);
    if (!(moving > 0)) return;
    const double energy = p[0][0] + xyz;
    directed_ += std::hypot(p[0][1], p[0][2], p[0][3]) / moving * energy;
    energy_ += energy;
}

double BandLevels::Ratio() const {
    return RatioOf(products_[0][0], products_[1][1] + products_[2][2] + products_[3][3], frames_,
                   channels_);
}

Weighting BandLevels::Levels() const { return WeightingOfRatio(Ratio()); }

bool BandLevels::Directed() const { return energy_ > 0 && directed_ / energy_ >= kDirected; }

bool BandLevels::LikeCapsules() const {
    if (channels_ != kBanded || frames_ == 0) return false;
    double trace = 0, all = 0, lowest = HUGE_VAL, highest = 0;
    for (std::size_t i = 0; i < kBanded; ++i) {
        const double e = products_[i][i];
        trace += e;
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
        for (std::size_t j = 0; j < kBanded; ++j) all += products_[std::min(i, j)][std::max(i, j)];
    }
    if (trace / static_cast<double>(frames_) < kSilentPower ||
        !(highest <= kCapsuleSpread * lowest))
        return false;
    for (std::size_t i = 0; i < kBanded; ++i)
        for (std::size_t j = i + 1; j < kBanded; ++j)
            if (!(products_[i][j] >= kCapsulesAlike * std::sqrt(products_[i][i] * products_[j][j])))
                return false;
    // Capsules' sum is twice the pressure and their differences, weighed by the tetrahedron,
    // the velocity (each cardioid half the one, half the other); whatever the capsules' order,
    // the velocity's energy against the pressure's is then 3 (4 trace - all) / all.
    const double ratio = 3 * (4 * trace - all) / all;
    return all > 0 && std::abs(std::log(ratio)) <= std::log(kCapsuleRatio);
}

struct FieldAnalysis::State {
    FieldSetup setup;
    std::size_t banded;
    std::uint64_t segmentFrames;
    std::uint64_t settling;
    std::vector<double> peak, squares;
    std::vector<std::uint64_t> nonFinite;
    std::uint64_t frames = 0;
    std::array<dsp::Biquad, kBanded> highs{}, lows{};
    std::vector<Sums> segments;
    // W as it stands and raised by 3 dB, while the convention is not known: the levels
    // say at the end which is the pressure.
    std::vector<std::pair<double, Meter>> meters;
    std::vector<double> scaled;

    // Each channel's peak and squares over its finite samples.
    void AddLevels(std::span<const double* const> channels, std::size_t n) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const double* v = channels[c];
            double high = peak[c];
            double sum = 0;
            std::uint64_t bad = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const bool finite = std::isfinite(v[i]);
                const double x = finite ? v[i] : 0;
                bad += finite ? 0 : 1;
                high = std::max(high, std::abs(x));
                sum += x * x;
            }
            peak[c] = high;
            squares[c] += sum;
            nonFinite[c] += bad;
        }
    }

    // The band's products of frames [from, to) of a piece that begins at frame `first` of
    // the stream, each into its segment, leaving out the frames `bad` marks.
    void AddBand(const Piece& band, std::uint64_t first, std::size_t from, std::size_t to,
                 const Marks* bad) {
        while (from < to) {
            const std::uint64_t index = (first + from) / segmentFrames;
            const std::size_t end = static_cast<std::size_t>(
                std::min<std::uint64_t>(to, (index + 1) * segmentFrames - first));
            if (segments.size() <= index) segments.resize(index + 1);
            Sums& sums = segments[index];
            for (std::size_t i = 0; i < banded; ++i)
                for (std::size_t j = i; j < banded; ++j) {
                    double sum = 0;
                    for (std::size_t k = from; k < end; ++k)
                        if (!bad || !(*bad)[k]) sum += band[i][k] * band[j][k];
                    sums.c[i][j] += sum;
                    if (i != j) sums.c[j][i] += sum;
                }
            const auto left = bad ? std::count(bad->begin() + from, bad->begin() + end, true) : 0;
            sums.frames += end - from - static_cast<std::uint64_t>(left);
            from = end;
        }
    }

    // W's loudness, a sample that is not finite taken as silence.
    void AddLoudness(const double* w, std::size_t n) {
        scaled.resize(n);
        for (auto& [gain, meter] : meters) {
            for (std::size_t i = 0; i < n; ++i) scaled[i] = std::isfinite(w[i]) ? w[i] * gain : 0;
            if (meter) ebur128_add_frames_double(meter.get(), scaled.data(), n);
        }
    }
};

FieldAnalysis::FieldAnalysis(const FieldSetup& setup) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.setup = setup;
    s.banded = std::min(setup.channels, kBanded);
    s.segmentFrames = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::llround(setup.segmentSeconds * setup.rate)));
    s.settling = static_cast<std::uint64_t>(std::ceil(kSettleSeconds * setup.rate));
    s.peak.assign(setup.channels, 0);
    s.squares.assign(setup.channels, 0);
    s.nonFinite.assign(setup.channels, 0);
    for (std::size_t c = 0; c < s.banded; ++c) {
        s.highs[c] = dsp::HighPass(Corner(kLowHz, setup.rate), setup.rate);
        s.lows[c] = dsp::LowPass(Corner(kHighHz, setup.rate), setup.rate);
    }
    std::vector<double> gains;
    if (setup.convention != Convention::Fuma) gains.push_back(1);
    if (setup.convention != Convention::Ambix) gains.push_back(std::numbers::sqrt2);
    for (const double g : gains)
        s.meters.emplace_back(
            g, Meter(ebur128_init(1, setup.rate, EBUR128_MODE_HISTOGRAM | EBUR128_MODE_I)));
}

FieldAnalysis::~FieldAnalysis() = default;

void FieldAnalysis::Add(std::span<const double* const> channels, std::size_t frames) {
    State& s = *state_;
    s.AddLevels(channels, frames);
    RunPieces(s.banded, s.highs.data(), s.lows.data(), channels, frames, s.frames, s.settling,
              [&](const Piece& band, std::size_t at, std::size_t from, std::size_t n,
                  const Marks* bad) { s.AddBand(band, s.frames + at, from, n, bad); });
    s.AddLoudness(channels[0], frames);
    s.frames += frames;
}

FieldResult FieldAnalysis::Result() const {
    const State& s = *state_;
    const FieldSetup& setup = s.setup;
    FieldResult r;
    for (std::size_t c = 0; c < setup.channels; ++c) {
        const std::uint64_t finite = s.frames - s.nonFinite[c];
        const double power = finite > 0 ? s.squares[c] / static_cast<double>(finite) : 0;
        r.channels.push_back(
            {Db(s.peak[c] * s.peak[c]), Db(power), power < kSilentPower, s.nonFinite[c]});
    }
    Sums whole;
    for (const Sums& seg : s.segments) whole += seg;

    r.levelRatio = RatioOf(whole.c[0][0], whole.c[1][1] + whole.c[2][2] + whole.c[3][3],
                           whole.frames, setup.channels);
    r.levels = WeightingOfRatio(r.levelRatio);

    const bool ambixForm = FullSphereOrder(setup.channels).has_value();
    r.readAs = setup.convention.value_or(
        !ambixForm || r.levels == Weighting::Fuma ? Convention::Fuma : Convention::Ambix);
    const bool n3d = r.readAs == Convention::Ambix &&
                     (setup.convention ? setup.n3d : r.levels == Weighting::N3d);
    r.readWeighting = n3d ? Weighting::N3d : WeightingOf(r.readAs);
    const Reading reading = ReadingOf(setup.channels, r.readAs, n3d);

    r.direction = DirectionOf(FieldOf(whole, reading), reading.hasZ);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        r.segments.push_back({static_cast<double>(i * s.segmentFrames) / setup.rate,
                              DirectionOf(FieldOf(s.segments[i], reading), reading.hasZ)});
    }
    r.map = MapOf(FieldOf(whole, reading), reading.hasZ);

    const double pressureGain = r.readAs == Convention::Fuma ? std::numbers::sqrt2 : 1;
    for (const auto& [gain, meter] : s.meters) {
        double lufs = -HUGE_VAL;
        if (gain == pressureGain && meter &&
            ebur128_loudness_global(meter.get(), &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
            r.loudnessLufs = lufs;
    }
    return r;
}

}  // namespace bformat
