// ambimux-gui: the window that joins four mono B-format signals into one file.

#include "ui/Main.h"

#include <exception>
#include <stdexcept>

#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TForm1* Form1 = nullptr;
    try {
        application.Initialize();
        application.CreateForm(Form1);
        application.Run();
    } catch (const std::exception& exception) {
        application.ShowException(exception);
    } catch (...) {
        // Something that is no exception of the library's kind has no text to show.
        application.ShowException(std::runtime_error(""));
    }
    return 0;
}
