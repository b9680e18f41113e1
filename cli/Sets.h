#pragma once

// A recording's channel files found by the names its recorder gave them, as `ambimux join`
// takes them: one file standing for its set, or every set in a batch's folders.

#include <optional>
#include <string>
#include <vector>

#include "takes/TakeSets.h"

namespace cli {

// Why a set cannot be joined, on standard error, naming the files: those that are missing,
// or those that could each be the same channel or make another set.
void DiagnoseSet(const takes::SetProblem& problem);
// The same in a word or two, for a table.
std::string ProblemWord(const takes::SetProblem& problem);

// The set `chosen` belongs to, said on standard output unless `quiet`, as the inputs of a
// join in their order, each by its channel's letter or, where given, by `labels`; the
// exit status of a refusal when it has none. `tracks` chooses a take's tracks by number.
std::optional<int> FindInputs(const std::string& chosen, bool quiet,
                              std::vector<std::string>& inputs,
                              const std::vector<std::string>& labels = {},
                              const std::optional<takes::Tracks>& tracks = std::nullopt);

}  // namespace cli
