#pragma once

// The words for what a look at a sound field finds, said alike by the command's check and
// the window's panel: the convention its levels show, where its sound comes from, a level.

#include <cstddef>
#include <string>

#include "bformat/Analysis.h"

namespace wording {

// "FuMa", "SN3D (AmbiX)", "N3D", "unclear".
std::string WeightingText(bformat::Weighting weighting);

// Why the levels of a set of `channels` show no convention: too little signal, or no Z.
std::string LevelsUnclearText(std::size_t channels);

// "azimuth 45.0°, elevation 20.0°, diffuseness 0.05", or why there is none; `aligned`
// pads the figures to a column's width, for lines printed one under another.
std::string DirectionText(const bformat::Direction& direction, bool aligned);

// "-6.0", "-inf": decibels to a tenth.
std::string Decibels(double db);

}  // namespace wording
