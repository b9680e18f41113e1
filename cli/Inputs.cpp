#include "cli/Inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "bformat/Layout.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Text.h"

namespace cli {

namespace {

bool Exists(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0;
}

}  // namespace

std::string SetText(std::string_view set) {
    std::string spaced;
    for (const char c : set) {
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return spaced;
}

Parts PartsOf(const std::string& name) {
    if (Exists(name) || name.find('+') == std::string::npos) return {{name}, {}};
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t plus = name.find('+', from);
        parts.push_back(name.substr(from, plus - from));
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    for (const std::string& part : parts) {
        if (Exists(part)) continue;
        return {{name},
                "no file has this name, and as parts joined by '+' it names " +
                    (part.empty() ? std::string("an empty part")
                                  : "'" + part + "', which does not exist")};
    }
    return {parts, {}};
}

std::vector<std::vector<std::string>> InputsNamed(const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> inputs;
    inputs.reserve(names.size());
    for (const std::string& name : names) inputs.push_back(PartsOf(name).files);
    return inputs;
}

bool AllFound(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const Parts parts = PartsOf(name);
        if (parts.problem.empty()) continue;
        Diagnose(name, parts.problem);
        return false;
    }
    return true;
}

void SayNoSet(std::size_t count, const std::string& command) {
    std::string table;
    for (const std::string_view set : bformat::FumaSets())
        table += "\n  " + std::string(set.size() < 10 ? " " : "") + std::to_string(set.size()) +
                 "  " + SetText(set);
    Diagnose("", std::to_string(count) + (count == 1 ? " input names" : " inputs name") +
                     " no channel set; the inputs are mono files in FuMa order, their count "
                     "saying which set they are:" +
                     table + "\nRun 'ambimux " + command + " --help' for more information.");
}

int StatusOf(const bformat::PlanResult& result, const Report& report, Written& written) {
    switch (result.outcome) {
        case bformat::Outcome::Done:
            break;
        case bformat::Outcome::Cancelled:
            return Stopped(report.OutputName(), "interrupted; nothing was written");
        case bformat::Outcome::Failed:
            return kFailed;
    }
    written = {result.frames, result.rate, result.samples};
    return result.durable ? 0 : kNotDurable;
}

int Summarised(int status, const std::string& output, const Written& written, const char* kind,
               bool quiet) {
    if (status != 0 && status != kNotDurable) return status;
    if (!quiet) {
        std::printf("%s: %" PRIu64 " frames, %s, %s, %s\n", output.c_str(), written.frames,
                    Duration(written.frames, written.rate).c_str(), kind,
                    SampleText(written.samples).c_str());
    }
    return Finished(status, output);
}

bool ShowProgress(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

int Stopped(const std::string& file, const std::string& what) {
    Diagnose(file, what);
    return 128 + StopSignal();
}

}  // namespace cli
