// A job in progress: the window takes nothing but Escape, and the bar shows how far.

#include "support/ExpectedTexts.h"
#include "ui/Window.h"

namespace {

using namespace testwave;

// While a job runs the window takes no click, no drop and no key but Escape, which stops
// the job: nothing reaches a slot or starts a second job meanwhile.
struct RunningJob {
    std::string name;
    TButton* TForm1::*button;
    std::string stopped;
};
void PrintTo(const RunningJob& c, std::ostream* os) { *os << c.name; }

class Running : public Window, public ::testing::WithParamInterface<RunningJob> {};

TEST_P(Running, OnlyEscapeReachesTheWindowAndStopsTheJob) {
    constexpr std::uint32_t kBytes = 64u << 20;
    for (char s : std::string("WXYZ")) WriteSparseSilence(In(s), kBytes);
    const Bytes old(5000, 9);
    WriteFile(Out(), old);
    ChooseAll(Out());
    TButton* const job = form.*GetParam().button;
    bool posted = false;
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (value == 0 || posted) return;
        posted = true;
        TButton* const clear = form.btnClearW;
        const QPointF centre = QRectF(clear->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                clear,
                new QMouseEvent(type, centre, clear->mapToGlobal(centre), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(job,
                                        new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
        // A drop is no more taken than a click: W keeps the file the job reads.
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(In('X')))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.ebWFile, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QCoreApplication::postEvent(
            job, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    barValues.clear();
    prompts.Forget();
    job->Click();
    Settle();

    std::string stopped = GetParam().stopped;
    Replace(stopped, "OUT", Out().string());
    EXPECT_EQ(Messages(), (Said{{stopped, "Error"}}));
    ASSERT_FALSE(barValues.empty());
    EXPECT_LT(*std::max_element(barValues.begin(), barValues.end()), static_cast<int>(kBytes));
    EXPECT_EQ(form.ebWFile->Text(), In('W').string());
    EXPECT_TRUE(form.btnConvert->Enabled());
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(ReadFile(Out()), old);
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"W.wav", "X.wav", "Y.wav", "Z.wav", "out.amb"}));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, Running,
    ::testing::Values(RunningJob{"Conversion", &TForm1::btnConvert, NothingWrittenTo("OUT")},
                      RunningJob{"PeakMeasurement", &TForm1::btnNormalise,
                                 "The peak measurement was stopped; NormVal stays 32767."}),
    [](const auto& p) { return p.param.name; });

// A peak scan counts up to 4 GiB of W's bytes; the bar still goes from empty to full.
TEST_F(Window, ProgressBarSpansThirtyTwoBits) {
    TProgressBar& bar = *form.ProgressBar1;
    bar.SetMax(0xFFFFFFFFu);
    bar.SetPosition(0x80000000u);
    EXPECT_EQ(bar.Position(), 0x80000000u);
    EXPECT_EQ(bar.value(), bar.maximum() / 2 + 1);
    bar.SetPosition(0xFFFFFFFFu);
    EXPECT_EQ(bar.value(), bar.maximum());
    bar.SetMax(96000);
    EXPECT_EQ(bar.maximum(), 96000);
    EXPECT_EQ(bar.Position(), 96000u);
    EXPECT_EQ(bar.value(), 96000);
}

// A job over no samples leaves the bar empty at its start, never drawn as busy.
TEST_F(Window, AnEmptyWLeavesTheBarEmpty) {
    WriteInputs({Samples{}, Samples{1}, Samples{2}, Samples{3}});
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(form.ProgressBar1->Max(), 0u);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
    // Qt draws a bar whose maximum equals its minimum as busy.
    EXPECT_LT(form.ProgressBar1->minimum(), form.ProgressBar1->maximum());
    EXPECT_EQ(form.ProgressBar1->value(), 0);
}

}  // namespace
