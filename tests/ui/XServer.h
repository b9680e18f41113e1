#pragma once

// The window on an X server of the tests' own, and other X clients run against it as a
// person's desktop would run them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/QtEnvironment.h"

namespace testwave {

// An X server of the tests' own, on a display number it picks itself, so that runs in
// parallel do not meet. Qt then draws the window there instead of offscreen.
class XServer : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(OnPath("Xvfb")) << "Xvfb is missing";
        server_ = std::make_unique<Child>(std::vector<std::string>{
            "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        // Xvfb writes its display number once it takes connections.
        const std::string display = server_->ReadLine();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No desktop session runs on this display, so there is no session bus to find;
        // looking for one through the display, libdbus keeps what it read until exit.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    void TearDown() override {
        if (server_ == nullptr) return;
        server_->Signal(SIGTERM);
        server_->Wait(std::chrono::seconds(10));
    }

  private:
    std::unique_ptr<Child> server_;
};

// Registered in this order, so the X server is up before Qt connects to it.
inline ::testing::Environment* const kX = ::testing::AddGlobalTestEnvironment(new XServer);
inline ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `args` while the window's event loop goes on, so that the window can answer it; its
// exit status.
inline int RunBeside(const std::vector<std::string>& args) {
    return RunBeside(args, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); })
        .status;
}

}  // namespace testwave
