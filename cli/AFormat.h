#pragma once

// The command's A-format options, as join and convert both take them: which capsule each
// input is, how the microphone hung, a measured matrix, the capsules' radius and a
// high-pass, turned into the request's terms, each refusal said.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bformat/Engine.h"
#include "dsp/Capsules.h"

namespace cli {

struct CapsuleOptions {
    std::string capsules;
    bool inverted = false;
    std::string matrix;
    // In millimetres, as given.
    std::optional<double> radiusMm;
    std::optional<double> highPass;
};

// Whether any of the A-format options was given.
bool AnyGiven(const CapsuleOptions& o);

// The request's A-format, or the exit status of a matrix that cannot be read, said on
// standard error; capsules misnamed are a usage error of `command`, thrown. Without a
// radius, says once that the capsules are taken as coincident.
std::variant<dsp::AFormat, int> AFormatOf(const CapsuleOptions& o, std::string_view command);

// Why the engine could not use the request's radius or high-pass.
std::string AFormatProblemText(const bformat::event::AFormatUnusable& e);

}  // namespace cli
