#pragma once

// The window on an X server of the tests' own, and other X clients run against it as a
// person's desktop would run them.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/QtEnvironment.h"

extern char** environ;

namespace testwave {

// Starts `args`; its process id, or 0.
inline pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
}

// Runs `args` to its end, the window's events waiting meanwhile; its exit status, or -1.
inline int RunToEnd(const std::vector<std::string>& args) {
    const pid_t pid = Start(args);
    int status = 0;
    if (pid == 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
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
inline ::testing::Environment* const kX = ::testing::AddGlobalTestEnvironment(new XServer);
inline ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `args` while the window's event loop goes on, so that the window can answer it; its
// exit status, or -1.
inline int RunBeside(const std::vector<std::string>& args) {
    const pid_t pid = Start(args);
    if (pid == 0) return -1;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testwave
