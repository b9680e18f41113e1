#pragma once

// The two orders a B-format file's channels are written in: FuMa (the `.amb` files ambimux
// writes, its sets in wave/FumaSets.h) and AmbiX, the full-sphere sets only, in ACN order
// with SN3D weights (see Ambix.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wave/FumaSets.h"
#include "wave/SampleFormat.h"

namespace bformat {

enum class Convention : std::uint8_t { Fuma, Ambix };

// A set's orders: the highest of its horizontal channels (X Y, U V, P Q) and of those that
// reach up and down (Z, R S T, K L M N O). A full-sphere set has both alike, a horizontal
// one no vertical order, a mixed-order one the vertical lower.
struct Orders {
    int horizontal = 0;
    int vertical = 0;
};
Orders OrdersOf(std::string_view set);

// A file says it is FuMa when it is marked B-format or named `.amb`; nothing else in a
// file says which convention it is in.
bool SaysFuma(bool markedBFormat, std::string_view file);

// Channel k's name, as an output's iXML track list gives it and a split file is named:
// "ACN0" ... in AmbiX, the set's FuMa letter in FuMa, its number from 1 otherwise.
std::string ChannelName(std::optional<Convention> convention, std::string_view set, std::size_t k);

// Where each channel of a set written in `to` comes from in the same set written in the
// other convention, and what it is multiplied by: channel k of the result is channel
// from[k] of the source times gain[k]. Only full-sphere sets have an AmbiX form: none for
// another count.
struct Reorder {
    std::vector<std::size_t> from;
    std::vector<double> gain;
};
std::optional<Reorder> Converting(std::size_t channels, Convention to);

// A channel's lowest and highest sample, in some format's scale.
struct Extremes {
    double lowest;
    double highest;
};

// How far past full scale (in dB) the channels would go, measured in `measured`'s scale,
// once each is multiplied by its gain and written as integers of `output`: none when every
// sample rounds to a step the format has. Float output holds any level: none.
std::optional<double> Overshoot(std::span<const Extremes> channels, wave::SampleFormat measured,
                                std::span<const double> gains, wave::SampleFormat output);

// Whether every sample `from` can hold, multiplied by `factor` (the gain, in the scale of
// `output`), is already a number within the steps of `output`: such a channel can neither
// go past full scale nor come as close to it as one that does, so measuring it changes
// neither Overshoot's answer nor its figure. Float samples may hold any level; float
// output holds every level.
bool WithinSteps(wave::SampleFormat from, double factor, wave::SampleFormat output);

}  // namespace bformat
