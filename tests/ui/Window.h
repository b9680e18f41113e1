#pragma once

// The window as the tests see it: a fixture with the real window on the tests' own X
// server, its dialogs answered by a script, in a folder of the test's own; the file a join must
// write, built from first principles; and the helpers every subject's tests share.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/ScriptedPrompter.h"
#include "support/DirSnapshot.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"
#include "ui/Main.h"
#include "ui/XServer.h"

namespace testwave {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;
using Said = std::vector<std::pair<std::string, std::string>>;

// The file the window must write: the 80-byte header, then frame k = W[k], X[k], Y[k], Z[k]
// for the first `frames` samples, silence where an input has none.
inline Bytes Expected(const std::array<Samples, 4>& in, std::size_t frames, bool bFormat,
                      std::uint32_t rate = 48000) {
    Samples interleaved;
    for (std::size_t k = 0; k < frames; ++k)
        for (const Samples& s : in) interleaved.push_back(k < s.size() ? s[k] : std::int16_t{0});
    return WaveBuilder()
        .Fmt(bFormat ? ExtensibleFormat(4, rate, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0)
                     : ExtensibleFormat(4, rate, 16, KSDATAFORMAT_SUBTYPE_PCM, 0x33))
        .Chunk("fact", Bytes{0, 0, 0, 0})
        .Data(interleaved)
        .Build();
}

class Window : public ::testing::Test {
  protected:
    TempDir dir;
    vcl::ScriptedPrompter prompts;
    vcl::UsePrompter use{prompts};
    TForm1 form;
    std::vector<int> barValues;

    Window() {
        QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged,
                         [this](int v) { barValues.push_back(v); });
    }

    fs::path In(char slot) const { return dir / (std::string(1, slot) + ".wav"); }
    fs::path Out() const { return dir / "out.amb"; }

    TButton* LoadButton(char slot) const {
        switch (slot) {
            case 'W':
                return form.btnLoadW;
            case 'X':
                return form.btnLoadX;
            case 'Y':
                return form.btnLoadY;
            case 'Z':
                return form.btnLoadZ;
            default:
                return form.Button1;
        }
    }
    TButton* ClearButton(char slot) const {
        switch (slot) {
            case 'W':
                return form.btnClearW;
            case 'X':
                return form.btnClearX;
            case 'Y':
                return form.btnClearY;
            case 'Z':
                return form.btnClearZ;
            default:
                return form.btnClearB;
        }
    }
    TEdit* Edit(char slot) const {
        switch (slot) {
            case 'W':
                return form.ebWFile;
            case 'X':
                return form.ebXFile;
            case 'Y':
                return form.ebYFile;
            case 'Z':
                return form.ebZFile;
            default:
                return form.ebBFile;
        }
    }

    void Choose(char slot, const fs::path& name) {
        prompts.Choose(name.string());
        LoadButton(slot)->Click();
    }
    void ChooseAll(const fs::path& output) {
        for (char s : std::string("WXYZ")) Choose(s, In(s));
        Choose('B', output);
    }
    void WriteInputs(const std::array<Samples, 4>& in, std::uint32_t rate = 48000) {
        for (std::size_t c = 0; c < 4; ++c) WriteMonoWave(In("WXYZ"[c]), in[c], rate);
    }
    // Until the job a click or a drop started has ended and what it found is shown; the
    // program's own loop would run as long.
    void Settle() {
        while (form.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void Convert() {
        barValues.clear();
        prompts.Forget();
        form.btnConvert->Click();
        Settle();
    }
    void Normalise() {
        prompts.Forget();
        form.btnNormalise->Click();
        Settle();
    }
    // Drops `data` at the centre of `target`, as Qt delivers a drop to the control under
    // it; whether the window took it.
    bool Drop(QWidget* target, QMimeData& data) {
        const QPoint at = target == &form ? QPoint(150, 10) : target->geometry().center();
        QWidget* under = form.childAt(at) != nullptr ? form.childAt(at) : &form;
        const QPointF local = under->mapFrom(&form, QPointF(at));
        QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(under, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &drop);
        Settle();
        return drop.isAccepted();
    }
    bool DropFiles(QWidget* target, const std::vector<fs::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        data.setUrls(urls);
        return Drop(target, data);
    }
    Said Messages() const {
        Said said;
        for (const auto& m : prompts.Messages()) said.emplace_back(m.text, m.caption);
        return said;
    }
};

// Every `from` in `s` replaced by `to`.
inline void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace testwave
