/*
 * Answers each file dialog with the next queued answer, and records every dialog and message box
 * for reading back later.
 */
#include "platform/vcl/ScriptedPrompter.h"

namespace vcl {

bool ScriptedPrompter::Execute(TOpenDialog& dialog) {
    const auto* save = dynamic_cast<const TSaveDialog*>(&dialog);
    // Recorded before SetFiles, so the entry holds the offered name, and a cancelled dialog is
    // noted too.
    dialogs_.push_back({dialog.IsSave(), dialog.Filter(),
                        save != nullptr && save->OverwritePrompt(), dialog.Owner(),
                        dialog.InitialDir(), dialog.AllowMultiSelect(), dialog.FilterIndex(),
                        dialog.FileName()});
    if (answers_.empty()) return false;
    std::optional<std::vector<std::string>> answer = std::move(answers_.front());
    answers_.pop_front();
    // A refused answer is already off the queue, so the next dialog does not get it.
    if (!answer || answer->empty() || (answer->size() > 1 && !dialog.AllowMultiSelect()))
        return false;
    dialog.SetFiles(std::move(*answer));
    return true;
}

int ScriptedPrompter::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                                 UINT type) {
    messages_.push_back({text, caption, type, owner});
    return IDOK;
}

}  // namespace vcl
