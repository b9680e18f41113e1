#pragma once

// The inputs of a join as the command names them: a file per slot, or the parts of a take
// split across files with `+` between their names; the channel set their count says; and
// the gains of a conversion, checked against the output's full scale before it is written.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "cli/Report.h"

namespace cli {

inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNotDurable = 3;

// Progress is reported once per 64 KiB of W (and drawn at most once per tenth of a
// percent). How the inputs are read, and the bytes written, do not depend on it.
inline constexpr std::uint32_t kBlockBytes = 64 * 1024;

// The parts a slot's name stands for: the file of that name where there is one, `+` and
// all; otherwise the names between its `+`s. None, said, when one of those is missing.
std::optional<std::vector<std::string>> PartsOf(const std::string& name);

// The wave files the channels are read from, one per part, kept where the channels can
// point at them.
struct InputFiles {
    std::deque<DrelWaveFile> waves;
    bformat::Channels channels;

    // A channel per slot; false, said, when a slot's parts cannot be found.
    bool AddSlots(const std::vector<std::string>& names);
    // Channels of the one file `name`, which holds `channels`: those `order` names, in its
    // order, or every one in the file's own order when it is empty.
    void AddChannelsOf(const std::string& name, std::uint16_t channels,
                       const std::vector<std::size_t>& order = {});
};

// The FuMa set `count` inputs make; none, said with the table of sets as the usage error
// of `command`, for another count.
std::optional<std::string_view> SetOf(std::size_t count, const std::string& command);

// A set's letters, spaced: "W X Y Z".
std::string SetText(std::string_view set);

// `db` as a factor.
double FactorOf(double db);

// Where a gain past 1 could take an integer output past its full scale, reads the inputs
// first and refuses, saying by how much and the two ways out, before anything is written.
// The job's gains and normalising gain as they will be applied; its output format, if
// not given, the inputs' widest. None when the job may go ahead; the exit status otherwise.
std::optional<int> RefuseClipping(const bformat::ConvertJob& job, const std::string& output,
                                  Report& report);

// What a conversion that ran to its end wrote.
struct Written {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    wave::SampleFormat samples = wave::kInt16;
};

// The conversion alone, its events told to `report`; prints nothing on standard output.
// The exit status, and what was written in `written` when the output is in place (0, or
// kNotDurable when the disk would not say it holds it, which is said).
int Run(const bformat::ConvertJob& job, Report& report, Written& written);
// The summary line of what was written to `output`, unless quiet, after a status from Run.
int Summarised(int status, const std::string& output, const Written& written, const char* kind,
               bool quiet);

// Runs the job, its output said to be of `kind` in the summary line unless `quiet`, and
// gives the exit status: 0 written, 1 failed, 3 written but not known to be on the disk,
// 128 + the signal when stopped by one.
int Write(const bformat::ConvertJob& job, Report& report, const char* kind, bool quiet);

// The progress bar is drawn on a terminal only.
bool ShowProgress(bool quiet);

// The exit status of a pass stopped by a signal, said.
int Stopped(const std::string& file, const std::string& what);

}  // namespace cli
