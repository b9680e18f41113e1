#pragma once

// The application object: it starts Qt, makes the main window, runs the message loop
// until that window closes, and shows an exception that escaped all of it.

#include <QApplication>
#include <exception>
#include <memory>

#include "platform/vcl/Controls.h"

class TApplication {
  public:
    TApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    void Initialize();
    // Makes the main window, of class `Form`, and points `form` at it; the application
    // owns it until the end.
    template <class Form>
    void CreateForm(Form*& form) {
        auto made = std::make_unique<Form>();
        form = made.get();
        mainForm_ = std::move(made);
    }
    void Run();
    // A message box with the exception's text.
    void ShowException(const std::exception& exception);

  private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> qt_;
    // Declared after qt_, so the window goes before Qt does.
    std::unique_ptr<TForm> mainForm_;
};
