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
// standard error; capsules misnamed or a radius out of range are a usage error of `command`,
// thrown.
std::variant<dsp::AFormat, int> AFormatOf(const CapsuleOptions& o, std::string_view command);

// Says that the capsules were taken as coincident, where `a` has no radius: once, after
// whatever the command said of its work or its refusal, so that it never stands before the
// refusal as if it were the fault. Gives back `status`.
int SayUncorrected(const std::optional<dsp::AFormat>& a, int status);

// Why the engine could not use the request's radius or high-pass.
std::string AFormatProblemText(const bformat::event::AFormatUnusable& e);

}  // namespace cli
