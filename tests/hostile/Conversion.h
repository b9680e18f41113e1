#pragma once

// What the hostile-input tests share: a conversion with one slot fed the input under test,
// and the check that a refusal said so once and left its directory as it was.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "support/DirSnapshot.h"
#include "support/EventRecorder.h"
#include "support/WaveBuilder.h"

namespace hostile {

using namespace testwave;
using bformat::Slot;

// A test name from a case's description: its words run together.
inline std::string NameOf(const char* what) {
    std::string name;
    bool upper = true;
    for (const char* p = what; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        upper = false;
    }
    return name;
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return NameOf(info.param.what);
}

inline constexpr std::size_t kSamples = 100;
inline const std::vector<std::int16_t> kSignal = Signal(kSamples, 7);

inline Bytes Pcm() { return PcmFormat(1, 48000, 16); }

// Three good inputs, one slot fed with the input under test, and an earlier output at
// the output's name that a failure must leave as it was.
struct Conversion {
    TempDir dir;
    std::array<DrelWaveFile, 4> in;
    DrelWaveFile out;
    bformat::ConvertJob job;
    Recorder events;

    Conversion(Slot slot, const std::string& inputPath) {
        for (std::size_t c = 0; c < 4; ++c) {
            std::string name = (dir / (std::string(1, "wxyz"[c]) + ".wav")).string();
            if (static_cast<Slot>(c) == slot)
                name = inputPath;
            else
                WriteMonoWave(name, kSignal);
            job.inputs.push_back({&in[c], name});
        }
        job.output = &out;
        job.outputName = (dir / "out.amb").string();
        WriteFile(job.outputName, Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    }

    bformat::Outcome Run() { return bformat::Convert(job, events).outcome; }
};

// One input refused at open: said once, by name of slot, and nothing in the directory
// (the input under test included, when it lives there) changed.
inline void ExpectRefused(Slot slot, const std::string& inputPath, const std::string& message) {
    Conversion c(slot, inputPath);
    const DirSnapshot before = Snapshot(c.dir.path());
    EXPECT_EQ(c.Run(), bformat::Outcome::Failed);
    EXPECT_EQ(c.events.said, std::vector<std::string>{std::string("open ") + bformat::Letter(slot) +
                                                      ": " + message});
    EXPECT_EQ(Changes(before, Snapshot(c.dir.path())), "");
}

}  // namespace hostile
