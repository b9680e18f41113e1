// The window as it starts: every control in its place with its caption, the dialogs and
// boxes its own, and where each dialog opens.

#include "ui/Window.h"

namespace {

using namespace testwave;

TEST_F(Window, StartsEmptyWithEveryControlInPlace) {
    EXPECT_EQ(form.Caption(), "Form1");
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.font().styleHint(), QFont::SansSerif);

    struct Placed {
        QWidget* control;
        QRect bounds;
    };
    const std::vector<Placed> placed = {
        {form.ebWFile, {8, 40, 225, 21}},        {form.ebXFile, {8, 72, 225, 21}},
        {form.ebYFile, {8, 104, 225, 21}},       {form.ebZFile, {8, 136, 225, 21}},
        {form.btnLoadW, {240, 40, 17, 25}},      {form.btnLoadX, {240, 72, 17, 25}},
        {form.btnLoadY, {240, 104, 17, 25}},     {form.btnLoadZ, {240, 136, 17, 25}},
        {form.ebBFile, {288, 16, 121, 21}},      {form.Button1, {416, 16, 17, 25}},
        {form.btnConvert, {288, 112, 81, 49}},   {form.ProgressBar1, {8, 168, 449, 25}},
        {form.btnClearW, {264, 40, 17, 25}},     {form.btnClearX, {264, 72, 17, 25}},
        {form.btnClearY, {264, 104, 17, 25}},    {form.btnClearZ, {264, 136, 17, 25}},
        {form.btnClearB, {440, 16, 17, 25}},     {form.rgSubFormat, {288, 64, 169, 41}},
        {form.btnNormalise, {376, 112, 83, 49}}, {form.cbNormalise, {288, 41, 97, 17}},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->geometry(), p.bounds);
        EXPECT_EQ(p.control->parentWidget(), &form);
        EXPECT_TRUE(form.rect().contains(p.control->geometry()));
    }
    // Labels keep their corner and take the size of their caption.
    EXPECT_EQ(form.Label1->pos(), QPoint(8, 24));
    EXPECT_EQ(form.Label2->pos(), QPoint(288, 0));
    // lNormVal keeps its right edge instead, so that it stays clear of ebBFile.
    EXPECT_EQ(form.lNormVal->geometry().right() + 1, 184 + 82);
    EXPECT_EQ(form.lNormVal->y(), 24);

    for (char s : std::string("WXYZB")) {
        EXPECT_FALSE(Edit(s)->Enabled());
        EXPECT_EQ(Edit(s)->Text(), "eb" + std::string(1, s) + "File");
    }
    EXPECT_FALSE(form.btnConvert->Enabled());
    EXPECT_FALSE(form.btnNormalise->Visible());
    EXPECT_FALSE(form.cbNormalise->Visible());
    EXPECT_FALSE(form.cbNormalise->Checked());
    EXPECT_EQ(form.rgSubFormat->ItemIndex(), 1);
    EXPECT_EQ(form.rgSubFormat->title(), "Sub format");
    EXPECT_EQ(form.rgSubFormat->Item(0)->text(), "Quad");
    EXPECT_EQ(form.rgSubFormat->Item(1)->text(), "B-Format");
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(form.lNormVal->Caption(), "NormVal = 32767");
    EXPECT_EQ(form.ProgressBar1->Max(), 100u);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);

    // Keyboard focus follows the table's tab order.
    const std::vector<QWidget*> order = {
        form.ebWFile,    form.ebXFile,      form.ebYFile,     form.ebZFile,      form.btnLoadW,
        form.btnLoadX,   form.btnLoadY,     form.btnLoadZ,    form.ebBFile,      form.Button1,
        form.btnConvert, form.ProgressBar1, form.btnClearW,   form.btnClearX,    form.btnClearY,
        form.btnClearZ,  form.btnClearB,    form.rgSubFormat, form.btnNormalise, form.cbNormalise};
    std::vector<QWidget*> chain;
    QWidget* w = form.ebWFile;
    do {
        if (std::find(order.begin(), order.end(), w) != order.end()) chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != form.ebWFile && chain.size() <= order.size());
    EXPECT_EQ(chain, order);
}

// Every caption is drawn whole inside its control at the window's font.
TEST_F(Window, EveryCaptionFitsItsControl) {
    form.lNormVal->SetCaption("NormVal = 10715136");
    std::vector<std::pair<QWidget*, QString>> captions = {
        {form.Label1, form.Label1->text()},
        {form.Label2, form.Label2->text()},
        {form.lNormVal, form.lNormVal->text()},
        {form.btnLoadW, form.btnLoadW->text()},
        {form.btnClearW, form.btnClearW->text()},
        {form.Button1, form.Button1->text()},
        {form.btnClearB, form.btnClearB->text()},
        {form.btnConvert, form.btnConvert->text()},
        {form.btnNormalise, form.btnNormalise->text()},
        {form.rgSubFormat->Item(0), form.rgSubFormat->Item(0)->text()},
        {form.rgSubFormat->Item(1), form.rgSubFormat->Item(1)->text()},
        {form.rgSubFormat->Item(2), form.rgSubFormat->Item(2)->text()},
        {form.lRadius, form.lRadius->text()},
        {form.cbAFormat, form.cbAFormat->text()},
    };
    for (int i = 0; i < 5; ++i)
        captions.emplace_back(form.rgSamples->Item(i), form.rgSamples->Item(i)->text());
    for (const auto& [control, text] : captions) {
        SCOPED_TRACE(text.toStdString());
        const QFontMetrics metrics(control->font());
        EXPECT_EQ(control->font().pixelSize(), 11);
        // Buttons draw their caption inside a 1-pixel frame; radio items after their mark.
        int room = control->width();
        if (qobject_cast<QPushButton*>(control) != nullptr) room -= 2;
        if (qobject_cast<QRadioButton*>(control) != nullptr)
            room -= control->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                    control->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        if (qobject_cast<QCheckBox*>(control) != nullptr)
            room -= control->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    control->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        EXPECT_LE(metrics.horizontalAdvance(text), room);
        EXPECT_LE(metrics.height(), control->height());
    }
    // The slots' letters may be drawn smaller than the window's font, but whole.
    for (const TLabel* letter : {form.lLetterW, form.lLetterX, form.lLetterY, form.lLetterZ}) {
        SCOPED_TRACE(letter->text().toStdString());
        EXPECT_LE(QFontMetrics(letter->font()).horizontalAdvance(letter->text()), letter->width());
        EXPECT_GE(letter->font().pixelSize(), 8);
        EXPECT_EQ(letter->font(), form.lLetterW->font());
    }
    const QFontMetrics metrics(form.rgSubFormat->font());
    EXPECT_LE(metrics.horizontalAdvance(form.rgSubFormat->title()), form.rgSubFormat->width());
    // No caption runs into another control.
    const auto controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* a : controls)
        for (const QWidget* b : controls)
            if (a < b && a->isVisibleTo(&form) && b->isVisibleTo(&form)) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " and " << b->objectName().toStdString();
            }
}

TEST_F(Window, DialogsAndBoxesAreTheWindowsOwn) {
    prompts.Cancel();
    form.btnLoadX->Click();
    prompts.Cancel();
    form.Button1->Click();
    ASSERT_EQ(prompts.Dialogs().size(), 2u);
    EXPECT_EQ(prompts.Dialogs()[0].filter, "Wave File|*.wav");
    // Existing .amb files show beside the .wav ones, and any file at all when asked.
    EXPECT_EQ(prompts.Dialogs()[1].filter, "B-Format|*.amb|Wave File|*.wav|All Files|*");
    for (const auto& d : prompts.Dialogs()) EXPECT_EQ(d.owner, &form);
    EXPECT_FALSE(prompts.Dialogs()[0].save);
    EXPECT_TRUE(prompts.Dialogs()[1].save);
    EXPECT_TRUE(prompts.Dialogs()[1].overwritePrompt);
    // An input may be several files, the output only one.
    EXPECT_TRUE(prompts.Dialogs()[0].multiSelect);
    EXPECT_FALSE(prompts.Dialogs()[1].multiSelect);
    EXPECT_EQ(vcl::QtNameFilters("Wave File|*.wav"), QStringList{"Wave File (*.wav)"});
    EXPECT_EQ(vcl::QtNameFilters(prompts.Dialogs()[1].filter),
              (QStringList{"B-Format (*.amb)", "Wave File (*.wav)", "All Files (*)"}));

    // A message box: modal over the window, one OK button.
    ChooseAll(Out());
    Convert();
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].owner, &form);
    EXPECT_EQ(prompts.Messages()[0].type, MB_OK);
}

// Each dialog opens in the folder of the file last chosen in any of them, the save dialog
// as the open one; a cancelled dialog and a cleared slot change nothing of it.
TEST_F(Window, EveryDialogOpensWhereTheLastChosenFileLives) {
    struct Pick {
        char slot;
        // Cancelled when empty.
        std::string file;
        std::string opensIn;
    };
    const std::vector<Pick> picks = {
        {'W', "take 1/W.wav", ""}, {'X', "take 1/X.wav", "take 1"}, {'B', "mix/out.amb", "take 1"},
        {'Y', "", "mix"},          {'Y', "take 2/Y.wav", "mix"},    {'Z', "take 1/Z.wav", "take 2"},
        {'B', "", "take 1"},       {'W', "W.wav", "take 1"},
    };
    for (const Pick& p : picks) {
        if (p.file.empty())
            prompts.Cancel();
        else
            prompts.Choose((dir / p.file).string());
        LoadButton(p.slot)->Click();
        if (p.slot == 'Y') ClearButton('Y')->Click();
    }
    ASSERT_EQ(prompts.Dialogs().size(), picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& folder = picks[i].opensIn;
        EXPECT_EQ(prompts.Dialogs()[i].initialDir, folder.empty() ? "" : (dir / folder).string());
    }
}

// The dialog a person answers opens in the folder it is given.
TEST(FileDialog, OpensInTheFolderItIsGiven) {
    TempDir dir;
    fs::create_directory(dir / "recordings");
    TForm form;
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        TOpenDialog open(&form);
        TSaveDialog saveAs(&form);
        TOpenDialog& dialog = save ? saveAs : open;
        dialog.SetFilter("Wave File|*.wav");
        dialog.SetInitialDir((dir / "recordings").string());
        QString shownIn;
        QTimer::singleShot(0, [&shownIn] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownIn = box->directory().absolutePath();
            box->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(shownIn.toStdString(), (dir / "recordings").string());
    }
}

}  // namespace
