// What the window says after a job on its status line, and what the save dialog offers.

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
              "Wrote out.amb: 48000 frames, 0:00:01.000, AmbiX, 32-bit float. The Y file is "
              "100 samples longer than W; they are not used.");
}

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
    EXPECT_EQ(Messages(), (Said{{"WriteSizeError", "WriteSizeError"}}));
    EXPECT_EQ(form.lStatus->Caption(),
              "Nothing was written to out.amb: Couldn't advance IO buffer (No space left on "
              "device).");
    EXPECT_EQ(ReadFile(out), old);
}

}  // namespace
