// Files dropped on the window from another program, as a file manager drops them: the
// XDND exchange on a real X server, with the files' names offered as text/uri-list.

#include <gtest/gtest.h>

#include <QWindow>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/ScriptedPrompter.h"
#include "support/WaveBuilder.h"
#include "ui/Window.h"
#include "ui/XServer.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

// Each case has a separate program drop real files on the shown window, then reads back the slots,
// the message boxes and the panel's heading. The fixture's folder gets the same files for every
// case, so a case only picks which names to drop and where. The dropping program's exit status is
// checked before the window's own state is read.
struct DropCase {
    std::string name;
    std::vector<std::string> dropped;
    // Where it lands; the window away from the slots when null.
    TEdit* TForm1::*on;
    // drop-files' status: 0 taken, 1 refused.
    int status;
    // In the order W, X, Y, Z, without the folder; {} expects four empty slots.
    std::array<std::string, 4> after;
    // What the panel's heading says after it: a B-format file is looked at.
    std::string look = {};
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DroppedFiles : public Window, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedFiles, FromAnotherProgram) {
    const DropCase& c = GetParam();
    // Every channel gets a whole take and a two-part one, so a drop naming one channel's file can
    // show the other three slots being filled beside it.
    for (const char* channel : {"W", "X", "Y", "Z"}) {
        WriteMonoWave(dir / ("T012_" + std::string(channel) + ".wav"), Signal(100, 1));
        for (const char* part : {"1", "2"})
            WriteMonoWave(dir / ("T1_" + std::string(channel) + "_" + part + ".wav"),
                          Signal(100, 1));
    }
    fs::create_directory(dir / "folder");
    WaveBuilder()
        .Fmt(ExtensibleFormat(4, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0))
        .Data(Signal(4000, 1))
        .WriteTo(dir / "take.amb");
    form.show();
    // The native window exists only once shown, and another program can drop on it only once it is
    // on the screen.
    QWindow* const window = form.windowHandle();
    while (!window->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const QWidget* target = c.on != nullptr ? static_cast<QWidget*>(form.*c.on) : nullptr;
    // The other program knows nothing of widgets, so the point is in screen coordinates. (150, 10)
    // lies above the slots' edit boxes.
    const QPoint at = target != nullptr ? target->mapToGlobal(target->rect().center())
                                        : form.mapToGlobal(QPoint(150, 10));
    std::vector<std::string> command = {DROP_FILES, std::to_string(form.winId()),
                                        std::to_string(at.x()), std::to_string(at.y())};
    for (const std::string& f : c.dropped) command.push_back((dir / f).string());
    EXPECT_EQ(RunBeside(command), c.status);
    Settle();

    std::array<std::string, 4> after;
    const std::array<TEdit*, 4> edits = {form.ebWFile, form.ebXFile, form.ebYFile, form.ebZFile};
    for (std::size_t i = 0; i < 4; ++i) {
        // An empty slot may show its own control's name, which counts as no file here.
        std::string text = edits[i]->Text() == NameOf(edits[i]) ? "" : edits[i]->Text();
        // Joining "" leaves a trailing separator, so the slash goes too. A slot may hold several
        // paths: "<folder>T1_W_1.wav+<folder>T1_W_2.wav" becomes "T1_W_1.wav+T1_W_2.wav".
        const std::string folder = (dir / "").string();
        for (auto cut = text.find(folder); cut != std::string::npos; cut = text.find(folder, cut))
            text.erase(cut, folder.size());
        after[i] = text;
    }
    EXPECT_EQ(after, c.after);
    // A refused drop, such as the folder's, opens no box either.
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_EQ(form.lLook->Caption(), c.look);
}

const std::array<std::string, 4> kWhole = {"T012_W.wav", "T012_X.wav", "T012_Y.wav", "T012_Z.wav"};

// The sets are dropped out of order on purpose: slots follow the channel letter, and parts 2, 1
// come out as 1+2.
INSTANTIATE_TEST_SUITE_P(
    Table, DroppedFiles,
    ::testing::Values(
        DropCase{"OneOnASlot", {"T012_Y.wav"}, &TForm1::ebYFile, 0, kWhole},
        DropCase{"TheSetOnTheWindow",
                 {"T012_X.wav", "T012_W.wav", "T012_Z.wav", "T012_Y.wav"},
                 nullptr,
                 0,
                 kWhole},
        DropCase{"PartsOnASlot",
                 {"T1_Z_2.wav", "T1_Z_1.wav"},
                 &TForm1::ebZFile,
                 0,
                 {"T1_W_1.wav+T1_W_2.wav", "T1_X_1.wav+T1_X_2.wav", "T1_Y_1.wav+T1_Y_2.wav",
                  "T1_Z_1.wav+T1_Z_2.wav"}},
        DropCase{"AFolder", {"folder"}, &TForm1::ebWFile, 1, {}},
        DropCase{"ABFormatFile", {"take.amb"}, nullptr, 0, {}, "The sound field of take.amb"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
