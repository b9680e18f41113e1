#pragma once

// A Prompter that answers from a script instead of asking a person: the tests and the
// benchmark queue the names the file dialogs return and read back every message shown.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"

namespace vcl {

class ScriptedPrompter : public Prompter {
  public:
    struct Dialog {
        bool save;
        std::string filter;
        bool overwritePrompt;
        TForm* owner;
        std::string initialDir;
        bool multiSelect;
        int filterIndex;
        // The name it offered.
        std::string fileName;
    };
    struct Message {
        std::string text;
        std::string caption;
        UINT type;
        HWND owner;
    };

    // The next file dialog is confirmed with `fileName`.
    void Choose(const std::string& fileName) { answers_.emplace_back(std::vector{fileName}); }
    // The next file dialog is confirmed with all of `fileNames`, as a person chooses several
    // at once; a dialog that takes one file only is cancelled instead, as no person could
    // have chosen them there.
    void Choose(std::vector<std::string> fileNames) { answers_.emplace_back(std::move(fileNames)); }
    // The next file dialog is cancelled. A dialog with no answer queued is cancelled too.
    void Cancel() { answers_.emplace_back(std::nullopt); }

    bool Execute(TOpenDialog& dialog) override;
    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT type) override;

    const std::vector<Dialog>& Dialogs() const { return dialogs_; }
    const std::vector<Message>& Messages() const { return messages_; }
    void Forget() {
        dialogs_.clear();
        messages_.clear();
    }

  private:
    std::deque<std::optional<std::vector<std::string>>> answers_;
    std::vector<Dialog> dialogs_;
    std::vector<Message> messages_;
};

}  // namespace vcl
