#pragma once

// The inputs of a join as the command names them: a file per slot, or the parts of a take
// split across files with `+` between their names; the refusals of a request, worded; and
// the exit status and summary of a plan that ran.

#include <optional>
#include <string>
#include <vector>

#include "bformat/Plan.h"
#include "cli/Report.h"
#include "cli/Status.h"

namespace cli {

// Progress is reported once per 64 KiB of W (and drawn at most once per tenth of a
// percent). How the inputs are read, and the bytes written, do not depend on it.
inline constexpr std::uint32_t kBlockBytes = 64 * 1024;

// The parts a slot's name stands for: the file of that name where there is one, `+` and
// all; otherwise the names between its `+`s. `problem` says which of those is missing;
// then `files` holds the name alone.
struct Parts {
    std::vector<std::string> files;
    std::string problem;
};
Parts PartsOf(const std::string& name);

// The request's mono inputs from the command's names, each its parts.
std::vector<std::vector<std::string>> InputsNamed(const std::vector<std::string>& names);
// False, said, when a name's parts cannot be found: after the plan's own refusals, which
// are usage errors and come first.
bool AllFound(const std::vector<std::string>& names);

// A set's letters, spaced: "W X Y Z".
std::string SetText(std::string_view set);

// The table of sets, as the usage error for `count` inputs; thrown as `command`'s.
std::string NoSetText(std::size_t count);
[[noreturn]] void MisusedCount(std::size_t count, std::string_view command);

// What a conversion that ran to its end wrote.
struct Written {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    wave::SampleFormat samples = wave::kInt16;
    // The channels and the convention, as LayoutOf says them.
    std::string layout;
};

// The layout a plan writes, in words: "W X Y Z, FuMa first order", "ACN0–ACN8, AmbiX second
// order", or quad's speakers.
std::string LayoutOf(const bformat::Plan& plan);

// The exit status of a plan that ran, its outcome already said by `report`: 0 written, 1
// failed, 3 written but not known to be on the disk, 128 + the signal when stopped by one.
// `written` is filled when the output is in place.
int StatusOf(const bformat::PlanResult& result, const Report& report, Written& written);
// The summary line of what was written to `output`, unless quiet, after a status from
// StatusOf.
int Summarised(int status, const std::string& output, const Written& written,
               const std::string& kind, bool quiet);

// The progress bar is drawn on a terminal only.
bool ShowProgress(bool quiet);

// The exit status of a pass stopped by a signal, said.
int Stopped(const std::string& file, const std::string& what);

// A usage error of `command` (empty for none) found once the command line is read: thrown
// where it is found, said once, at main, with where to read more.
struct Misuse {
    std::string file;
    std::string problem;
    std::string command;
};
[[noreturn]] void Misused(const std::string& problem, std::string_view command);
[[noreturn]] void Misused(const std::string& file, const std::string& problem,
                          std::string_view command);
// Says `misuse`: kUsage.
int Said(const Misuse& misuse);

}  // namespace cli
