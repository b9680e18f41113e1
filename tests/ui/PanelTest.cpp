// The panel beside the controls: the sound field of what a conversion wrote, or of a file
// dropped on the window, each channel's levels, the picture check draws and where its
// brightest place is.

#include <cmath>
#include <numbers>

#include "support/Brightest.h"
#include "support/PlaneWaves.h"
#include "ui/Window.h"

namespace {

using namespace testwave;

constexpr double kDegree = std::numbers::pi / 180;

// A plane wave of noise from `d`, each FuMa channel by its encoding equation, rounded to
// 16 bits.
std::array<Samples, 4> PlaneWave(Direction d, std::size_t frames) {
    const Samples source = Signal(frames, 7);
    const auto gains = FumaEncode(d);
    std::array<Samples, 4> channels;
    for (std::size_t c = 0; c < 4; ++c)
        for (const std::int16_t s : source)
            channels[c].push_back(
                static_cast<std::int16_t>(std::lround(0.5 * s * gains.at("WXYZ"[c]))));
    return channels;
}

double PeakDbfs(const Samples& s) {
    int peak = 0;
    for (const std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return 20 * std::log10(peak / 32768.0);
}

MapPlace Brightest(const QImage& shown) {
    return testwave::Brightest(shown.width(), [&](int x, int y) { return shown.pixel(x, y); });
}

struct PanelCase {
    const char* name;
    int subFormat;
    std::vector<std::string> names;
    const char* levels;
};
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class PanelAfterAJoin : public Window, public ::testing::WithParamInterface<PanelCase> {};

// Each sub-format's output is looked at as what it was written as: the levels its bars
// show are the file's, and the picture's brightest place is where the wave came from.
TEST_P(PanelAfterAJoin, ShowsWhereTheSoundComesFrom) {
    const PanelCase& c = GetParam();
    for (const Direction d :
         {Direction{60 * kDegree, 20 * kDegree}, Direction{-135 * kDegree, -30 * kDegree}}) {
        SCOPED_TRACE(d.azimuth / kDegree);
        const std::array<Samples, 4> in = PlaneWave(d, 24000);
        WriteInputs(in);
        ChooseAll(Out());
        form.rgSubFormat->SetItemIndex(c.subFormat);
        Convert();
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(form.lLook->Caption().rfind("The sound field of ", 0), 0u);
        const auto& rows = form.lmLevels->Rows();
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(rows[k].name, c.names[k]);
            EXPECT_LE(rows[k].rmsDb, rows[k].peakDb);
        }
        // FuMa and quad hold the inputs' samples as they are.
        if (c.subFormat != 2) {
            for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(rows[k].peakDb, PeakDbfs(in[k]), 1e-9);
        }
        EXPECT_NE(form.lLevels->Caption().find(c.levels), std::string::npos)
            << form.lLevels->Caption();
        const MapPlace found = Brightest(form.imField->Shown());
        EXPECT_NEAR(found.azimuthDeg, d.azimuth / kDegree, 3);
        EXPECT_NEAR(found.elevationDeg, d.elevation / kDegree, 3);
        EXPECT_EQ(form.lStatus->Caption().rfind("Wrote out.amb: 24000 frames", 0), 0u)
            << form.lStatus->Caption();
    }
}

INSTANTIATE_TEST_SUITE_P(
    SubFormats, PanelAfterAJoin,
    ::testing::Values(
        PanelCase{"BFormat", 1, {"W", "X", "Y", "Z"}, "Its levels show FuMa"},
        PanelCase{"AmbiX", 2, {"ACN0", "ACN1", "ACN2", "ACN3"}, "Its levels show SN3D (AmbiX)"},
        PanelCase{"QuadShowsItsInputs", 0, {"W", "X", "Y", "Z"}, "Its levels show FuMa"}),
    [](const auto& p) { return p.param.name; });

// A B-format file dropped on the window is looked at, wherever it lands, and fills no
// slot; a file of channels no set has is refused in a box.
TEST_F(Window, ADroppedBFormatFileIsLookedAt) {
    const Direction d{100 * kDegree, 10 * kDegree};
    const std::array<Samples, 4> in = PlaneWave(d, 24000);
    Samples interleaved;
    for (std::size_t k = 0; k < in[0].size(); ++k)
        for (const Samples& s : in) interleaved.push_back(s[k]);
    const fs::path take = dir / "take.wav";
    WaveBuilder()
        .Fmt(ExtensibleFormat(4, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0))
        .Data(interleaved)
        .WriteTo(take);
    for (QWidget* on : std::initializer_list<QWidget*>{&form, form.ebXFile}) {
        SCOPED_TRACE(on->objectName().toStdString());
        prompts.Forget();
        EXPECT_TRUE(DropFiles(on, {take}));
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(form.lLook->Caption(), "The sound field of take.wav");
        ASSERT_EQ(form.lmLevels->Rows().size(), 4u);
        EXPECT_NEAR(form.lmLevels->Rows()[1].peakDb, PeakDbfs(in[1]), 1e-9);
        const MapPlace found = Brightest(form.imField->Shown());
        EXPECT_NEAR(found.azimuthDeg, 100, 3);
        EXPECT_NEAR(found.elevationDeg, 10, 3);
        EXPECT_EQ(form.ebXFile->Text(), "ebXFile");
    }

    const fs::path stereo = dir / "stereo.wav";
    WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Signal(200, 1)).WriteTo(stereo);
    prompts.Forget();
    EXPECT_TRUE(DropFiles(&form, {stereo}));
    EXPECT_EQ(
        Messages(),
        (Said{{"The file \"" + stereo.string() + "\" has 2 channels, which no B-format set has.",
               "Error"}}));
    // What was shown stays.
    EXPECT_EQ(form.lLook->Caption(), "The sound field of take.wav");
}

// Reading a file for the panel holds the window as a conversion does: a click waits, and
// Escape stops the reading, which the panel says.
TEST_F(Window, EscapeStopsTheLook) {
    Samples interleaved = Signal(4 * 200000, 3);
    const fs::path take = dir / "long.amb";
    WaveBuilder()
        .Fmt(ExtensibleFormat(4, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0))
        .Data(interleaved)
        .WriteTo(take);
    TButton* const clear = form.btnClearW;
    const QPointF centre = QRectF(clear->rect()).center();
    Choose('W', In('W'));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            clear, new QMouseEvent(type, centre, clear->mapToGlobal(centre), Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier));
    QCoreApplication::postEvent(&form,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(DropFiles(&form, {take}));
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(form.lLook->Caption(), "The look at long.amb was stopped.");
    EXPECT_TRUE(form.lmLevels->Rows().empty());
    EXPECT_TRUE(form.imField->Shown().isNull());
    EXPECT_EQ(form.ebWFile->Text(), In('W').string());
}

}  // namespace
