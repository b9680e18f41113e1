#pragma once

// The file dialogs and the message box. Every one of them is shown through the Prompter
// in use, which is the real Qt dialogs unless a test or the benchmark has put its own in
// place to answer them without a person.

#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

using UINT = std::uint32_t;

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr int IDOK = 1;

class TOpenDialog {
  public:
    explicit TOpenDialog(TForm* owner) : owner_(owner) {}
    virtual ~TOpenDialog() = default;
    TOpenDialog(const TOpenDialog&) = delete;
    TOpenDialog& operator=(const TOpenDialog&) = delete;

    // Pairs of a name and its patterns, each part ended by '|': "Wave File|*.wav".
    void SetFilter(const std::string& filter) { filter_ = filter; }
    const std::string& Filter() const { return filter_; }
    // Which of the filter's entries the dialog shows first, counting from 1.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    // The chosen name, exactly as the dialog gave it; the first of them when several were
    // chosen. Before the dialog is shown, the name it offers; none when empty.
    const std::string& FileName() const { return files_.front(); }
    void SetFileName(const std::string& name) { files_ = {name}; }
    // Every chosen name, in the order the dialog gave them; never empty.
    const std::vector<std::string>& Files() const { return files_; }
    void SetFiles(std::vector<std::string> names);
    // Whether the user may choose several files at once; off unless set.
    bool AllowMultiSelect() const { return multiSelect_; }
    void SetAllowMultiSelect(bool allow) { multiSelect_ = allow; }
    // The folder the dialog opens in; empty for the current folder.
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& folder) { initialDir_ = folder; }
    TForm* Owner() const { return owner_; }
    virtual bool IsSave() const { return false; }

    // True when the user chose a file; FileName and Files then hold the choice.
    bool Execute();

  private:
    TForm* owner_;
    std::string filter_;
    std::vector<std::string> files_{std::string()};
    std::string initialDir_;
    int filterIndex_ = 1;
    bool multiSelect_ = false;
};

class TSaveDialog : public TOpenDialog {
  public:
    using TOpenDialog::TOpenDialog;
    bool IsSave() const override { return true; }
    // Ask before a chosen name replaces an existing file.
    bool OverwritePrompt() const { return overwritePrompt_; }
    void SetOverwritePrompt(bool ask) { overwritePrompt_ = ask; }

  private:
    bool overwritePrompt_ = false;
};

// Shows `text` in a modal box over `owner` with the buttons `type` names; MB_OK is the one
// kind there is. Returns the button pressed.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace vcl {

class Prompter {
  public:
    virtual ~Prompter() = default;
    // Shows the dialog; on confirmation stores the chosen name in it and returns true.
    virtual bool Execute(TOpenDialog& dialog) = 0;
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type) = 0;
};

Prompter& CurrentPrompter();

// Puts `prompter` in place of the one in use for as long as this object lives.
class UsePrompter {
  public:
    explicit UsePrompter(Prompter& prompter);
    ~UsePrompter();
    UsePrompter(const UsePrompter&) = delete;
    UsePrompter& operator=(const UsePrompter&) = delete;

  private:
    Prompter* previous_;
};

// "Wave File|*.wav" as Qt's dialogs take it: "Wave File (*.wav)".
QStringList QtNameFilters(const std::string& filter);

}  // namespace vcl
