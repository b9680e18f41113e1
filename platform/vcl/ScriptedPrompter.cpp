#include "platform/vcl/ScriptedPrompter.h"

namespace vcl {

bool ScriptedPrompter::Execute(TOpenDialog& dialog) {
    const auto* save = dynamic_cast<const TSaveDialog*>(&dialog);
    dialogs_.push_back({dialog.IsSave(), dialog.Filter(),
                        save != nullptr && save->OverwritePrompt(), dialog.Owner(),
                        dialog.InitialDir()});
    if (answers_.empty()) return false;
    const std::optional<std::string> answer = answers_.front();
    answers_.pop_front();
    if (!answer) return false;
    dialog.SetFileName(*answer);
    return true;
}

int ScriptedPrompter::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                                 UINT type) {
    messages_.push_back({text, caption, type, owner});
    return IDOK;
}

}  // namespace vcl
