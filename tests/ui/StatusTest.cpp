// What the window says after a job on its status line, and what the save dialog offers.

#include <cmath>
#include <functional>

#include "support/ExpectedTexts.h"
#include "support/SmallDisk.h"
#include "ui/Window.h"

namespace {

using namespace testwave;

// The save dialog shows the filter of the chosen sub-format, and offers the take's name in
// its folder when the slots hold one take's channels, and nothing otherwise.
TEST_F(Window, TheSaveDialogOffersTheTakesName) {
    const fs::path card = dir / "card";
    fs::create_directory(card);
    for (char s : std::string("WXYZ"))
        WriteMonoWave(card / ("F6_0012_" + std::string(1, s) + ".wav"), Signal(10, 1));
    struct Case {
        int subFormat;
        bool oneTake;
        int filterIndex;
        std::string offered;
    };
    const std::vector<Case> cases = {
        {1, true, 1, (card / "F6_0012.amb").string()},
        {0, true, 2, (card / "F6_0012.wav").string()},
        {2, true, 2, (card / "F6_0012.wav").string()},
        {1, false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFormat);
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        Choose('X', card / "F6_0012_X.wav");
        if (!c.oneTake) Choose('Z', card / "F6_0012_W.wav");
        form.rgSubFormat->SetItemIndex(c.subFormat);
        prompts.Forget();
        prompts.Cancel();
        form.Button1->Click();
        ASSERT_EQ(prompts.Dialogs().size(), 1u);
        EXPECT_EQ(prompts.Dialogs()[0].filterIndex, c.filterIndex);
        EXPECT_EQ(prompts.Dialogs()[0].fileName, c.offered);
    }
}

// After a join the status line says what was written, and every warning on the way.
TEST_F(Window, TheStatusLineSaysWhatWasWritten) {
    WriteInputs({Signal(48000, 1), Signal(48000, 2), Signal(48100, 3), Signal(48000, 4)});
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(form.lStatus->Caption(),
              "Wrote out.amb: 48000 frames, 0:00:01.000, B-Format, 16-bit integer. The Y file is "
              "100 samples longer than W; they are not used.");
    EXPECT_EQ(form.lStatus->Hint(), form.lStatus->Caption());
    // AmbiX reads the slots in another order; the warning still names the slot's file.
    form.rgSubFormat->SetItemIndex(2);
    form.rgSamples->SetItemIndex(4);
    Convert();
    EXPECT_EQ(form.lStatus->Caption(),
              "Wrote out.amb: 48000 frames, 0:00:01.000, AmbiX, 32-bit float. An AmbiX file was "
              "written under a name ending in .amb, which names a FuMa file; name it .wav. The Y "
              "file is 100 samples longer than W; they are not used.");
}

struct Warned {
    const char* name;
    // The inputs W X Y Z.
    std::function<std::array<Samples, 4>()> inputs;
    std::string warning;
};
void PrintTo(const Warned& c, std::ostream* os) { *os << c.name; }

class Warnings : public Window, public ::testing::WithParamInterface<Warned> {};

// What the sound field's checks find after a write is a warning on the status line: the
// file is written all the same.
TEST_P(Warnings, OfTheSoundField) {
    WriteInputs(GetParam().inputs());
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_TRUE(fs::exists(Out()));
    EXPECT_EQ(form.lStatus->Caption(),
              "Wrote out.amb: 24000 frames, 0:00:00.500, B-Format, 16-bit integer. " +
                  GetParam().warning);
}

// A plane wave from the front left, its X, Y and Z weighted against W as `w` says.
std::array<Samples, 4> Weighted(double w) {
    const Samples s = Signal(24000, 5);
    const double gains[4] = {w, 0.5 * 0.7, 0.5 * 0.6, 0.5 * 0.3873};
    std::array<Samples, 4> in;
    for (std::size_t c = 0; c < 4; ++c)
        for (const std::int16_t v : s)
            in[c].push_back(static_cast<std::int16_t>(std::lround(v * gains[c])));
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Warnings,
    ::testing::Values(
        Warned{"SameSamples",
               [] {
                   return std::array<Samples, 4>{Signal(24000, 1), Signal(24000, 1),
                                                 Signal(24000, 3), Signal(24000, 4)};
               },
               "The X file holds the same samples as the W file: one recording may have been "
               "copied for another."},
        // W at SN3D's level, 3 dB above FuMa's.
        Warned{"AmbixLevels", [] { return Weighted(0.5); },
               "The levels show SN3D (AmbiX), not the FuMa the inputs were read as: X, Y and Z "
               "hold 1.00 times W's energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3)."}),
    [](const auto& p) { return p.param.name; });

// A disk that fills up: the box the window has always shown, then the system's reason on
// the status line, and the file that was there before left as it was.
TEST_F(Window, AFullDiskSaysWhyNothingWasWritten) {
    SmallDisk disk(dir / "disk", 256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    WriteInputs({Signal(48000, 1), Signal(48000, 2), Signal(48000, 3), Signal(48000, 4)});
    const fs::path out = dir / "disk/out.amb";
    const Bytes old(1000, 7);
    WriteFile(out, old);
    ChooseAll(out);
    Convert();
    EXPECT_EQ(Messages(), (Said{{kWriteSizeError, kWriteSizeError}}));
    EXPECT_EQ(form.lStatus->Caption(),
              "Nothing was written to out.amb: Couldn't advance IO buffer (No space left on "
              "device).");
    EXPECT_EQ(ReadFile(out), old);
}

}  // namespace
