// The window on a real X server, stopped mid-conversion the way a person stops it: by the
// close button, whose window manager sends WM_DELETE_WINDOW, or by the Escape key. Both
// come from other X clients, so they reach the window through Qt's X connection only.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/ScriptedPrompter.h"
#include "support/QtEnvironment.h"
#include "support/WaveBuilder.h"
#include "ui/Main.h"

extern char** environ;

namespace {

using namespace testwave;
namespace fs = std::filesystem;

// Runs `args` to its end; its exit status, or -1.
int RunToEnd(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// An X server of the tests' own, on a display number it picks itself, so that runs in
// parallel do not meet. Qt then draws the window there instead of offscreen.
class XServer : public ::testing::Environment {
  public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                              "1024x768x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned =
            posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ASSERT_EQ(spawned, 0) << "Xvfb is missing";
        // Xvfb writes its display number once it takes connections.
        std::string display;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        close(fds[0]);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No desktop session runs on this display, so there is no session bus to find;
        // looking for one through the display, libdbus keeps what it read until exit.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    void TearDown() override {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = 0;
};

// Registered in this order, so the X server is up before Qt connects to it.
[[maybe_unused]] ::testing::Environment* const kX =
    ::testing::AddGlobalTestEnvironment(new XServer);
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Inputs of 256 MiB each: a conversion long enough to be caught mid-way.
constexpr std::uint32_t kDataBytes = 256u << 20;

struct Stop {
    std::string name;
    // The other X client's command; "ID" stands for the window's X id.
    std::vector<std::string> command;
    bool closes;
};
void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StopRequest : public ::testing::TestWithParam<Stop> {
  protected:
    TempDir dir;
    vcl::ScriptedPrompter prompts;
    vcl::UsePrompter use{prompts};
    TForm1 form;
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
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int) {
        const std::uint32_t at = form.ProgressBar1->Position();
        if (at == 0) return;
        if (furthest == 0) status = RunToEnd(command);
        furthest = std::max(furthest, at);
    });
    // The program's own loop runs the click, as it runs a person's, and ends when the
    // window has closed; the guard ends it when the window stays open.
    QTimer::singleShot(0, [&] {
        form.btnConvert->Click();
        if (form.isVisible()) QCoreApplication::exit(1);
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(60000);
    const int loop = QApplication::exec();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(loop, stop.closes ? 0 : 1);
    EXPECT_EQ(form.isVisible(), !stop.closes);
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
        EXPECT_EQ(
            said,
            (std::vector<std::pair<std::string, std::string>>{
                {"The conversion was stopped. Nothing was written to \"" + out.string() + "\".",
                 "Error"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopRequest,
    ::testing::Values(Stop{"CloseButton", {REQUEST_CLOSE, "ID"}, true},
                      Stop{"Escape", {"xdotool", "key", "--window", "ID", "Escape"}, false}),
    [](const auto& p) { return p.param.name; });

}  // namespace
