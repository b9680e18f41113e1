// The one text both front ends show for a wave file's failure, from real failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/ExpectedTexts.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"
#include "wave/Reason.h"

using namespace testwave;

namespace {

// Makes Open fail in three real ways, each on a fresh DrelWaveFile, and checks the whole text that
// wave::WithReason then builds from that object.
TEST(WithReason, JoinsTheWaveFilesTextWithTheSystemsReason) {
    const TempDir dir;
    // Twelve bytes of plain text: the file exists and can be read, so this failure comes from its
    // content and not from the system.
    WriteFile(dir / "notes.txt",
              Bytes{'n', 'o', 't', 'e', 's', ' ', 'o', 'n', ' ', 'W', '.', '\n'});
    // The write case passes a complete record, so that the missing folder is what makes it fail.
    const WAVEFORMATEXTENSIBLE record =
        wave::OutputFormat(48000, 4, wave::kInt16, wave::Marking::BFormat);
    const struct {
        const char* what;
        std::function<void(DrelWaveFile&)> fail;
        std::string said;
    } cases[] = {
        {"a missing input",
         [&](DrelWaveFile& f) {
             f.Open((dir / "none.wav").c_str(), nullptr, DrelWaveFile::kModeRead);
         },
         "Couldn't Enter Riff (No such file or directory)"},
        {"an input that is no wave file",
         [&](DrelWaveFile& f) {
             f.Open((dir / "notes.txt").c_str(), nullptr, DrelWaveFile::kModeRead);
         },
         kNotWave},
        {"an output in a missing folder",
         [&](DrelWaveFile& f) {
             f.Open((dir / "none" / "out.amb").c_str(), &record, DrelWaveFile::kModeWrite);
         },
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        // A new object for each case, so no error text carries over from the case before.
        DrelWaveFile f;
        c.fail(f);
        EXPECT_EQ(wave::WithReason(f), c.said) << c.what;
    }
}

}  // namespace
