#include "platform/vcl/Forms.h"

#include <cstdio>

#include "platform/vcl/Dialogs.h"

namespace {
constexpr const char* kTitle = "ambimux-gui";
}

void TApplication::Initialize() {
    qt_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QString::fromLatin1(kTitle));
    // The desktop matches the running window to its menu entry by this name (the Wayland
    // app id), and shows the entry's name and icon for it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AMBIMUX_APP_ID));
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->show();
    QApplication::exec();
}

void TApplication::ShowException(const std::exception& exception) {
    // Before Qt has started there is nothing to show a box with.
    if (qt_ == nullptr) {
        std::fprintf(stderr, "%s: %s\n", kTitle, exception.what());
        return;
    }
    MessageBoxA(mainForm_ != nullptr ? mainForm_->Handle() : nullptr, exception.what(), kTitle,
                MB_OK);
}
