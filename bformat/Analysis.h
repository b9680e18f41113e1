#pragma once

// What a B-format signal holds, measured block by block in memory that does not grow with
// its length: each channel's peak and RMS, the weighting its levels show, where its sound
// comes from (as a whole, per segment, and as energy by direction) and the loudness of W.
// Plain values only: the front ends word them.
//
// The direction comes from the first-order channels alone, over the band where a
// first-order microphone is accurate (about 200 Hz to 2 kHz): the active intensity, W
// times X, Y and Z, averaged. Everything the field needs is a sum of products of the
// band-limited W, X, Y, Z, so the sums are kept for the file's channels as they stand and
// read as any convention afterwards: the levels may decide the convention at the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bformat/Layout.h"
#include "dsp/Filters.h"

namespace bformat {

// How the first-order channels are weighted against W, as their levels show it: for
// far-field sound the energy of X, Y and Z together is about 2 (FuMa), 1 (SN3D, AmbiX's) or
// 3 (N3D) times W's, whatever the directions. Unclear for any other ratio, for too little
// signal, and for sets whose first order is not whole.
enum class Weighting : std::uint8_t { Fuma, Sn3d, N3d, Unclear };

// The weighting a convention gives its channels.
constexpr Weighting WeightingOf(Convention c) {
    return c == Convention::Fuma ? Weighting::Fuma : Weighting::Sn3d;
}

// Below this RMS a channel is silent, and below it in the band W, X, Y, Z say nothing of
// the field: 16-bit dither alone is at about -101 dBFS.
inline constexpr double kSilentDbfs = -80;

struct ChannelLevel {
    // Of full scale, over the finite samples; minus infinity for a channel of zeros.
    double peakDbfs;
    double rmsDbfs;
    bool silent;
    // Samples that held NaN or an infinity, left out of every figure.
    std::uint64_t nonFinite = 0;
};

// Where the sound comes from. The azimuth counter-clockwise from the front (left
// positive), the elevation up from the horizontal, both in degrees; NaN when there is too
// little signal to say (the elevation also for a horizontal set). The diffuseness is 0
// for one plane wave and near 1 for sound from everywhere at once.
struct Direction {
    double azimuthDeg;
    double elevationDeg;
    double diffuseness;
};

struct Segment {
    double startSeconds;
    Direction direction;
};

// The energy of the field by direction, as a beam steered to each cell hears it: cell
// (column, row) of an equirectangular grid, azimuth +180 to -180 degrees from left to right
// and elevation +90 to -90 from top to bottom, each cell's value taken at its centre, in
// full scale squared.
struct EnergyMap {
    static constexpr std::size_t kColumns = 360;
    static constexpr std::size_t kRows = 180;
    std::vector<double> energy;  // row by row, kColumns x kRows

    static double AzimuthOf(double column);
    static double ElevationOf(double row);
};

struct FieldResult {
    std::vector<ChannelLevel> channels;
    // The ratio of X, Y and Z's band energy to W's (NaN without enough signal), and the
    // weighting it shows.
    double levelRatio;
    Weighting levels;
    // How the channels were read for the direction: the convention and its weighting (an
    // AmbiX file may hold N3D).
    Convention readAs;
    Weighting readWeighting;
    Direction direction;
    std::vector<Segment> segments;
    // Integrated loudness of W (ITU-R BS.1770), a FuMa W raised by 3 dB first so that W is
    // the pressure; none for sound too quiet to be gated in.
    std::optional<double> loudnessLufs;
    EnergyMap map;
};

struct FieldSetup {
    std::size_t channels = 4;
    std::uint32_t rate = 48000;
    // The convention the channels are in; when none, the levels decide (SN3D or N3D:
    // AmbiX), and a set they cannot decide is read as AmbiX where it has that form.
    std::optional<Convention> convention;
    // N3D weights in ACN order rather than SN3D; only with AmbiX.
    bool n3d = false;
    double segmentSeconds = 1;
};

// The weighting the first-order channels' levels show, and the ratio it is read from,
// summed over the band alone span by span, each span measured afresh: what a write checks
// its inputs' convention by, on the way. X, Y and Z are channels 1 to 3 in FuMa's order and
// AmbiX's alike. The sums are of the channels' products, so that the same spans also say
// whether the channels are a sound field at all, or a tetrahedral microphone's capsules.
// A sample that is not finite is measured as 0 and its frame left uncounted, so that one
// NaN does not silence what the rest show.
class BandLevels {
  public:
    using Products = std::array<std::array<double, dsp::kMaxBands>, dsp::kMaxBands>;

    // One span's sums in the band, its filters begun at rest. Spans are apart from the
    // levels, so that several are measured at once, each on a thread of its own; added in
    // the stream's order, their sums are the same however the stream was cut to read it.
    class Span {
      public:
        // The first `settling` frames only run through the filters, uncounted.
        Span(std::size_t channels, std::uint32_t rate, std::size_t settling);
        // `frames` samples of the first channels (up to four are used), fractions of full
        // scale, following those added before.
        void Add(std::span<const double* const> channels, std::size_t frames);

      private:
        friend class BandLevels;
        bool whole_;
        std::array<dsp::Biquad, dsp::kMaxBands> highs_{}, lows_{};
        Products products_{};
        std::uint64_t settling_;
        std::uint64_t seen_ = 0;
        // Counted frames that held a sample that is not finite.
        std::uint64_t nonFinite_ = 0;
    };

    explicit BandLevels(std::size_t channels);

    void Add(const Span& span);
    double Ratio() const;
    Weighting Levels() const;
    // Whether W and the three channels after it move together as a field's pressure and
    // velocity do, span by span, rather than as unrelated signals: how N3D's levels are
    // told from those of independent channels of one level, which they share.
    bool Directed() const;
    // Whether the four channels are rather a tetrahedral microphone's capsules: of
    // near-equal levels, every pair strongly and positively alike, and, taken as capsules,
    // the field their sum and differences make has the levels of one.
    bool LikeCapsules() const;

  private:
    std::size_t channels_;
    Products products_{};
    std::uint64_t frames_ = 0;
    // Each span's share of the energy that moves with W, and the energy: Directed's sums.
    double directed_ = 0;
    double energy_ = 0;
};

// Sums what each block adds. Samples are fractions of full scale; one that is not finite is
// counted and left out of every figure, and the band's filters settle on the first few
// milliseconds, uncounted, so that a DC offset's first step is not taken for sound.
class FieldAnalysis {
  public:
    explicit FieldAnalysis(const FieldSetup& setup);
    ~FieldAnalysis();
    FieldAnalysis(const FieldAnalysis&) = delete;
    FieldAnalysis& operator=(const FieldAnalysis&) = delete;

    // `frames` samples of every channel, one pointer per channel in the file's order.
    void Add(std::span<const double* const> channels, std::size_t frames);
    FieldResult Result() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bformat
