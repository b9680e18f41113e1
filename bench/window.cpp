// The window's conversion, driven headless as a user would drive it: the five names are
// chosen through the file dialogs (answered by a script), then btnConvert is clicked.
// Prints the seconds from the click until the window has shown what it wrote; any message box the
// window showed fails the run.
//
//   window W X Y Z OUT [--quad]

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/ScriptedPrompter.h"
#include "ui/Main.h"

int main(int argc, char** argv) {
    const bool quad = argc == 7 && std::strcmp(argv[6], "--quad") == 0;
    if (argc != 6 && !quad) {
        std::fprintf(stderr, "usage: window W X Y Z OUT [--quad]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    vcl::ScriptedPrompter prompter;
    const vcl::UsePrompter answering(prompter);
    TForm1 form;
    form.show();

    TButton* const load[] = {form.btnLoadW, form.btnLoadX, form.btnLoadY, form.btnLoadZ};
    for (int c = 0; c < 4; ++c) {
        prompter.Choose(argv[1 + c]);
        load[c]->Click();
    }
    prompter.Choose(argv[5]);
    form.Button1->Click();
    form.rgSubFormat->Item(quad ? 0 : 1)->click();

    const auto start = std::chrono::steady_clock::now();
    form.btnConvert->Click();
    while (form.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    for (const auto& m : prompter.Messages())
        std::fprintf(stderr, "window: %s: %s\n", m.caption.c_str(), m.text.c_str());
    if (!prompter.Messages().empty()) return 1;
    std::printf("%.6f\n", took.count());
    return 0;
}
