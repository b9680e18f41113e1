#pragma once

// The stage that turns the samples read into the output's: each channel that needs it
// converted sample by sample (a change of format, convention or level), or, for a
// tetrahedral microphone's capsules, decoded to B-format first; a channel that needs
// nothing is left where it was read. Where the job checks its headroom, the numbers of the
// channels that may go past full scale are measured on the way.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "bformat/AFormat.h"
#include "bformat/Events.h"
#include "bformat/Inputs.h"
#include "bformat/Samples.h"
#include "bformat/Stage.h"

namespace bformat {

struct ConvertJob;

class ConvertStage final : public Stage {
  public:
    // While `encoding` holds, the channels are converted; once it does not, those that may
    // pass full scale are only measured.
    ConvertStage(const ConvertJob& job, const InputSet& set, std::size_t maxFrames,
                 const std::atomic<bool>& encoding);

    // Whether any channel is converted: where none is, the stage has nothing to do.
    bool Converts() const { return !converted_.empty(); }
    // Whether any channel is measured.
    bool Measures() const;
    wave::SampleFormat Samples() const { return output_; }
    // The refusal of gains that go `overDb` past full scale, with the level that fits.
    event::GainsClip Clip(double overDb) const {
        return {overDb, levelDb_ - overDb, normalised_, output_};
    }
    // How far past full scale the numbers measured so far go, in dB: none while they do not.
    std::optional<double> Overshoot();
    void ReportClipped(Events& events) const;

    // Dither draws its noise in the stream's order, and the encoders count what they clip.
    Needs Says() const override { return {.inOrder = true}; }
    void Prepare(Piece& piece, std::size_t frames) override;
    // Sets the piece over range once the numbers measured so far are certain to pass full
    // scale.
    void Process(Piece& piece) override;

  private:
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
        Extremes Ends() const;
    };

    struct Converted {
        std::size_t channel;
        double factor;
        Encoder encoder;
        std::optional<Range> range;  // where the channel may pass full scale
    };

    static bool MayPass(const ConvertJob& job, const InputSet& set, std::size_t c, double factor);
    void Convert(Piece& piece, bool encode);
    void Mix(Piece& piece, bool encode);

    std::size_t size_;
    wave::SampleFormat output_;
    // The level the job asks for, in dB, and whether a normalising gain is part of it.
    double levelDb_;
    bool normalised_;
    const std::atomic<bool>& encoding_;
    std::vector<Converted> converted_;
    // Where the piece keeps the first converted channel's samples.
    std::size_t madeFrom_ = 0;
    std::vector<double> values_;
    std::optional<CapsuleMixer> mixer_;
    std::vector<Extremes> ends_;
    std::vector<double> endGains_;
};

}  // namespace bformat
