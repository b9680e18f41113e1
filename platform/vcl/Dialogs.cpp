/*
 * Shows file dialogs and message boxes by handing each request to whichever prompter is in use.
 * TOpenDialog::Execute and MessageBoxA both go through CurrentPrompter, which falls back to the Qt
 * prompter while no UsePrompter is alive. The Qt prompter copies the dialog's settings into a
 * QFileDialog and, on acceptance, writes the chosen names back with SetFiles.
 */
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vcl {
namespace {

// The dialogs a person answers.
class QtPrompter : public Prompter {
  public:
    bool Execute(TOpenDialog& dialog) override {
        QFileDialog box(dialog.Owner());
        // The system's dialog, in the system's font rather than the small one of the form,
        // listing names only: Qt's detail columns start too narrow for their texts.
        box.setFont(QApplication::font());
        box.setViewMode(QFileDialog::List);
        const QStringList filters = QtNameFilters(dialog.Filter());
        box.setNameFilters(filters);
        // The index counts from 1, so 2 picks filters[1]; 0 or a number past the last entry
        // selects nothing here.
        if (dialog.FilterIndex() >= 1 && dialog.FilterIndex() <= filters.size())
            box.selectNameFilter(filters[dialog.FilterIndex() - 1]);
        if (!dialog.InitialDir().empty())
            box.setDirectory(QString::fromLocal8Bit(dialog.InitialDir().c_str()));
        if (!dialog.FileName().empty())
            box.selectFile(QString::fromLocal8Bit(dialog.FileName().c_str()));
        if (dialog.IsSave()) {
            box.setAcceptMode(QFileDialog::AcceptSave);
            box.setFileMode(QFileDialog::AnyFile);
            // The option turns the question off, hence the negation. The cast relies on IsSave
            // being true only for a TSaveDialog.
            box.setOption(QFileDialog::DontConfirmOverwrite,
                          !static_cast<const TSaveDialog&>(dialog).OverwritePrompt());
        } else {
            box.setAcceptMode(QFileDialog::AcceptOpen);
            box.setFileMode(dialog.AllowMultiSelect() ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
        }
        // Cancelling returns before SetFiles, so the dialog keeps the name it offered.
        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
        std::vector<std::string> names;
        for (const QString& file : box.selectedFiles())
            names.push_back(file.toLocal8Bit().toStdString());
        dialog.SetFiles(std::move(names));
        return true;
    }

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT) override {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption.c_str()),
                        QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, owner);
        box.setFont(QApplication::font());
        box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
        return IDOK;
    }
};

QtPrompter& Person() {
    static QtPrompter person;
    return person;
}

Prompter* current = nullptr;

}  // namespace

Prompter& CurrentPrompter() { return current != nullptr ? *current : Person(); }

// Each one remembers what it replaced, so nested ones must end in reverse order, and the prompter
// must outlive its use here.
UsePrompter::UsePrompter(Prompter& prompter) : previous_(current) { current = &prompter; }
UsePrompter::~UsePrompter() { current = previous_; }

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromLocal8Bit(filter.c_str()).split(QLatin1Char('|'));
    QStringList filters;
    // Takes two parts at a time and drops one without a partner: "A|*.a;*.b|" splits into three
    // parts and gives only "A (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters;
}

}  // namespace vcl

void TOpenDialog::SetFiles(std::vector<std::string> names) {
    // FileName reads the front element, so an empty list becomes one empty name.
    if (names.empty()) names.emplace_back();
    files_ = std::move(names);
}

bool TOpenDialog::Execute() { return vcl::CurrentPrompter().Execute(*this); }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return vcl::CurrentPrompter().MessageBox(owner, text, caption, type);
}
