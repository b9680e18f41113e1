// The window on a real X server, stopped mid-conversion the way a person stops it: by the
// close button, whose window manager sends WM_DELETE_WINDOW, or by the Escape key. Both
// come from other X clients, so they reach the window through Qt's X connection only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/vcl/ScriptedPrompter.h"
#include "support/ExpectedTexts.h"
#include "support/HeldSync.h"
#include "support/WaveBuilder.h"
#include "ui/Window.h"
#include "ui/XServer.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

// Inputs of 256 MiB each: a conversion long enough to be caught mid-way.
constexpr std::uint32_t kDataBytes = 256u << 20;

struct Stop {
    std::string name;
    // The other X client's command; "ID" stands for the window's X id.
    std::vector<std::string> command;
    bool closes;
};
void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StopRequest : public Window, public ::testing::WithParamInterface<Stop> {
  protected:
    // The program's own loop runs the click, as it runs a person's, and ends when the
    // window has closed: 0. A window still open once the job is over ends it with 1.
    int ClickConvert() {
        QTimer over;
        QObject::connect(&over, &QTimer::timeout, [&] {
            if (!form.Busy() && form.isVisible()) QCoreApplication::exit(1);
        });
        QTimer::singleShot(0, [&] {
            form.btnConvert->Click();
            over.start(10);
        });
        return QApplication::exec();
    }

    // What a person could change a job with.
    std::vector<QWidget*> Controls() const {
        return {form.btnLoadW,    form.btnClearW,    form.Button1,     form.btnClearB,
                form.btnConvert,  form.btnNormalise, form.rgSubFormat, form.rgSamples,
                form.cbNormalise, form.cbAFormat,    form.ebRadius};
    }
};

// The request comes from the other client once the bar first moves, and the conversion
// goes on meanwhile; it must end at once, with the file already at the output name as it
// was and nothing new beside it.
TEST_P(StopRequest, StopsTheConversionAndKeepsTheOldFile) {
    const Stop& stop = GetParam();
    for (char s : std::string("WXYZ")) {
        WriteSparseSilence(dir / (std::string(1, s) + ".wav"), kDataBytes);
        prompts.Choose((dir / (std::string(1, s) + ".wav")).string());
    }
    const fs::path out = dir / "out.amb";
    const Bytes old(5000, 9);
    WriteFile(out, old);
    prompts.Choose(out.string());
    for (TButton* b : {form.btnLoadW, form.btnLoadX, form.btnLoadY, form.btnLoadZ, form.Button1})
        b->Click();
    ASSERT_TRUE(form.btnConvert->Enabled());

    form.show();
    QWindow* const window = form.windowHandle();
    while (!window->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<std::string> command = stop.command;
    std::replace(command.begin(), command.end(), std::string("ID"), std::to_string(form.winId()));

    std::uint32_t furthest = 0;
    int status = -1;
    std::vector<QWidget*> enabledWhileBusy;
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int) {
        const std::uint32_t at = form.ProgressBar1->Position();
        if (at == 0) return;
        if (furthest == 0) {
            for (QWidget* c : Controls())
                if (c->isEnabled()) enabledWhileBusy.push_back(c);
            status = RunProgram(command).status;
        }
        furthest = std::max(furthest, at);
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(60000);
    for (QWidget* c : Controls()) ASSERT_TRUE(c->isEnabled()) << NameOf(c);
    const int loop = ClickConvert();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(loop, stop.closes ? 0 : 1);
    EXPECT_EQ(form.isVisible(), !stop.closes);
    EXPECT_TRUE(enabledWhileBusy.empty());
    // Held while the job ran, and given back once it is over.
    for (QWidget* c : Controls()) EXPECT_TRUE(c->isEnabled()) << NameOf(c);
    EXPECT_GT(furthest, 0u);
    EXPECT_LT(furthest, kDataBytes / 2);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
    EXPECT_EQ(ReadFile(out), old);
    // The four inputs and the old file: no temporary file of the stopped one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 5);
    std::vector<std::pair<std::string, std::string>> said;
    for (const auto& m : prompts.Messages()) said.emplace_back(m.text, m.caption);
    if (stop.closes)
        EXPECT_TRUE(said.empty());
    else
        EXPECT_EQ(said, (std::vector<std::pair<std::string, std::string>>{
                            {NothingWrittenTo(out.string()), "Error"}}));
}

// The request comes while the finished output's data is on its way to a slow disk, when no
// block is left to read: the output must still not take its name.
TEST_P(StopRequest, DuringTheLastSyncKeepsTheOldFile) {
    const Stop& stop = GetParam();
    const FailingSyncMount mount(dir / "mnt", "held-data");
    if (!mount.Mounted()) GTEST_SKIP() << kNoFuseMount;
    for (char s : std::string("WXYZ")) {
        WriteSparseSilence(dir / (std::string(1, s) + ".wav"), 1u << 20);
        prompts.Choose((dir / (std::string(1, s) + ".wav")).string());
    }
    const fs::path out = dir / "mnt" / "out.amb";
    const Bytes old(5000, 9);
    WriteFile(out, old);
    prompts.Choose(out.string());
    for (TButton* b : {form.btnLoadW, form.btnLoadX, form.btnLoadY, form.btnLoadZ, form.Button1})
        b->Click();
    form.show();
    QWindow* const window = form.windowHandle();
    while (!window->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<std::string> command = stop.command;
    std::replace(command.begin(), command.end(), std::string("ID"), std::to_string(form.winId()));

    int status = -1;
    std::future<bool> held = std::async(std::launch::async, [&] {
        return mount.WhileHeld([&] { status = RunProgram(command).status; });
    });
    const int loop = ClickConvert();

    EXPECT_TRUE(held.get());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(loop, stop.closes ? 0 : 1);
    EXPECT_EQ(ReadFile(out), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "mnt"), fs::directory_iterator{}), 1);
    if (!stop.closes) {
        ASSERT_FALSE(prompts.Messages().empty());
        EXPECT_EQ(prompts.Messages().back().text, NothingWrittenTo(out.string()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopRequest,
    ::testing::Values(Stop{"CloseButton", {REQUEST_CLOSE, "ID"}, true},
                      Stop{"Escape", {"xdotool", "key", "--window", "ID", "Escape"}, false}),
    [](const auto& p) { return p.param.name; });

}  // namespace
