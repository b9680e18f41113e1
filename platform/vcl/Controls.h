#pragma once

// The controls the window is built from, as thin classes over Qt Widgets: each keeps the
// Qt widget it stands for, and adds only what the window uses of it — a name the shared
// handlers read, a place in pixels, captions, and click handlers.
// Text crosses this layer as 8-bit strings in the system's encoding, as file names do.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QButtonGroup;
class QDragEnterEvent;
class QDropEvent;

using TObject = QObject;
using HWND = QWidget*;
using TNotifyEvent = std::function<void(TObject* Sender)>;
// Files dropped on a form, in the order the drop gave them: `Target` is the form's control
// they were dropped on, or the form itself.
using TDropFilesEvent = std::function<void(TObject* Target, const std::vector<std::string>& files)>;

std::string NameOf(const TObject* object);

class TForm : public QWidget {
  public:
    TForm();

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // The window's place on the desktop and the size of the area inside its frame.
    void SetPlacement(int left, int top, int clientWidth, int clientHeight);
    // Keyboard focus moves through `controls` in this order.
    static void SetTabOrder(std::initializer_list<QWidget*> controls);
    HWND Handle() { return this; }
    // From then on the form takes files dropped on it or its controls, and only files.
    void SetOnDropFiles(TDropFilesEvent handler);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    TDropFilesEvent onDropFiles_;
};

// The name and place every control of a form has, over the Qt widget `Widget`.
template <class Widget>
class TControl : public Widget {
  public:
    TControl(TForm* owner, const char* name) : Widget(owner) { this->setObjectName(name); }

    std::string Name() const { return NameOf(this); }
    void SetBounds(int left, int top, int width, int height) {
        this->setGeometry(left, top, width, height);
    }
    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }
    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool visible) { this->setVisible(visible); }
    // Shown when the pointer rests on the control; none when empty.
    void SetHint(const std::string& hint) {
        this->setToolTip(QString::fromLocal8Bit(hint.data(), static_cast<qsizetype>(hint.size())));
    }
    std::string Hint() const { return this->toolTip().toLocal8Bit().toStdString(); }
};

class TEdit : public TControl<QLineEdit> {
  public:
    TEdit(TForm* owner, const char* name);
    std::string Text() const;
    void SetText(const std::string& text);
};

class TButton : public TControl<QPushButton> {
  public:
    TButton(TForm* owner, const char* name);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void SetOnClick(TNotifyEvent handler);
    // As a user's click: nothing happens while the button is disabled.
    void Click() { click(); }
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Sizes itself to its caption whenever the caption changes, unless told to keep its
// bounds: a left-justified label keeps its left edge, a right-justified one its right
// edge.
class TLabel : public TControl<QLabel> {
  public:
    TLabel(TForm* owner, const char* name);
    void SetAlignment(TAlignment alignment);
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    // A caption too long for one line goes on in the lines below, inside the bounds.
    void SetWordWrap(bool wrap);
    void SetCaption(const std::string& caption);
    std::string Caption() const;

  private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
};

class TCheckBox : public TControl<QCheckBox> {
  public:
    TCheckBox(TForm* owner, const char* name);
    void SetCaption(const std::string& caption);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
};

// A captioned frame of mutually exclusive choices, laid out in columns.
class TRadioGroup : public TControl<QGroupBox> {
  public:
    TRadioGroup(TForm* owner, const char* name);
    void SetCaption(const std::string& caption);
    void SetItems(const std::vector<std::string>& items, int columns);
    // -1 when nothing is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LayOut();

    QButtonGroup* group_;
    std::vector<QRadioButton*> items_;
    int columns_ = 1;
};

// Counts in 32-bit units (bytes of a wave file); Qt's bar counts in int, so positions are
// halved on their way to it when the range needs more than 31 bits.
class TProgressBar : public TControl<QProgressBar> {
  public:
    TProgressBar(TForm* owner, const char* name);
    std::uint32_t Max() const { return max_; }
    void SetMax(std::uint32_t max);
    std::uint32_t Position() const { return position_; }
    void SetPosition(std::uint32_t position);

  private:
    int ToBar(std::uint32_t v) const { return static_cast<int>(v >> shift_); }

    std::uint32_t max_ = 100;
    std::uint32_t position_ = 0;
    unsigned shift_ = 0;
};

// Shows a picture scaled to fit its bounds, its proportions kept, at their top left.
class TImage : public TControl<QLabel> {
  public:
    TImage(TForm* owner, const char* name);
    // Pixels in Cairo's ARGB32: premultiplied, a 32-bit word per pixel in the machine's
    // byte order, rows `stride` bytes apart. Copied: they need not outlive the call.
    void SetPicture(const std::uint8_t* pixels, int width, int height, int stride);
    void Clear();
    // What is shown, at the size it is shown; null when nothing is.
    QImage Shown() const;
};

// One bar per channel: its peak and, inside it, its RMS, from a floor of decibels below
// full scale up to full scale, with a name before it and figures after it.
class TLevelMeter : public TControl<QFrame> {
  public:
    struct Row {
        std::string name;
        double peakDb;
        double rmsDb;
        std::string figures;
    };
    static constexpr double kFloorDb = -60;

    TLevelMeter(TForm* owner, const char* name);
    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<Row> rows_;
};
