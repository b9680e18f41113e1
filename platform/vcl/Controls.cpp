#include "platform/vcl/Controls.h"

#include <QButtonGroup>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

QString FromBytes(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}
std::string ToBytes(const QString& s) { return s.toLocal8Bit().toStdString(); }

// The local files a drop carries; nothing when it carries anything else as well, a folder
// among them, or no file at all.
std::vector<std::string> DroppedFiles(const QMimeData& data) {
    std::vector<std::string> files;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).isDir()) return {};
        files.push_back(ToBytes(url.toLocalFile()));
    }
    return files;
}

}  // namespace

std::string NameOf(const TObject* object) { return ToBytes(object->objectName()); }

TForm::TForm() {
    // The system's sans-serif face at the 11 pixels the window's layout was drawn for.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
}

void TForm::SetCaption(const std::string& caption) { setWindowTitle(FromBytes(caption)); }
std::string TForm::Caption() const { return ToBytes(windowTitle()); }

void TForm::SetPlacement(int left, int top, int clientWidth, int clientHeight) {
    move(left, top);
    setFixedSize(clientWidth, clientHeight);
}

void TForm::SetOnDropFiles(TDropFilesEvent handler) {
    onDropFiles_ = std::move(handler);
    setAcceptDrops(true);
}

void TForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() != nullptr && !DroppedFiles(*event->mimeData()).empty())
        event->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = event->mimeData() != nullptr
                                               ? DroppedFiles(*event->mimeData())
                                               : std::vector<std::string>{};
    if (files.empty() || !onDropFiles_) return;
    event->acceptProposedAction();
    // The control itself, not a part of it such as a radio group's item.
    QWidget* target = childAt(event->position().toPoint());
    while (target != nullptr && target->parentWidget() != this) target = target->parentWidget();
    onDropFiles_(target != nullptr ? target : this, files);
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* c : controls) {
        if (previous != nullptr) QWidget::setTabOrder(previous, c);
        previous = c;
    }
}

TEdit::TEdit(TForm* owner, const char* name) : TControl(owner, name) {}
std::string TEdit::Text() const { return ToBytes(text()); }
void TEdit::SetText(const std::string& t) {
    setText(FromBytes(t));
    // A long path shows its start, where the folders are, not wherever the cursor was.
    setCursorPosition(0);
}

TButton::TButton(TForm* owner, const char* name) : TControl(owner, name) {}
void TButton::SetCaption(const std::string& caption) { setText(FromBytes(caption)); }
std::string TButton::Caption() const { return ToBytes(text()); }
void TButton::SetOnClick(TNotifyEvent handler) {
    connect(this, &QPushButton::clicked, this, [this, h = std::move(handler)] { h(this); });
}

TLabel::TLabel(TForm* owner, const char* name) : TControl(owner, name) {}
void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    setAlignment(alignment == taRightJustify ? Qt::AlignRight
                 : alignment == taCenter     ? Qt::AlignHCenter
                                             : Qt::AlignLeft);
}

void TLabel::SetWordWrap(bool wrap) {
    setWordWrap(wrap);
    setAlignment(alignment() | Qt::AlignTop);
}

void TLabel::SetCaption(const std::string& caption) {
    const int right = x() + width();
    setText(FromBytes(caption));
    if (!autoSize_) return;
    const QSize size = sizeHint();
    const int left = alignment_ == taRightJustify ? right - size.width() : x();
    setGeometry(left, y(), size.width(), size.height());
}
std::string TLabel::Caption() const { return ToBytes(text()); }

TCheckBox::TCheckBox(TForm* owner, const char* name) : TControl(owner, name) {}
void TCheckBox::SetCaption(const std::string& caption) { setText(FromBytes(caption)); }

TRadioGroup::TRadioGroup(TForm* owner, const char* name)
    : TControl(owner, name), group_(new QButtonGroup(this)) {}

void TRadioGroup::SetCaption(const std::string& caption) { setTitle(FromBytes(caption)); }

void TRadioGroup::SetItems(const std::vector<std::string>& items, int columns) {
    for (const std::string& text : items) {
        auto* item = new QRadioButton(FromBytes(text), this);
        group_->addButton(item, static_cast<int>(items_.size()));
        items_.push_back(item);
    }
    columns_ = std::max(columns, 1);
    LayOut();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) { Item(index)->setChecked(true); }

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    LayOut();
}

// Items fill the columns left to right, then the rows, each row as tall as the space
// below the caption allows.
void TRadioGroup::LayOut() {
    if (items_.empty()) return;
    const int count = static_cast<int>(items_.size());
    const int rows = (count + columns_ - 1) / columns_;
    const int captionHeight = fontMetrics().height();
    const int left = 8;
    const int top = captionHeight;
    const int columnWidth = (width() - left - 4) / columns_;
    const int rowHeight = std::max((height() - top - 2) / rows, 1);
    for (int i = 0; i < count; ++i) {
        const int column = i % columns_;
        const int row = i / columns_;
        items_[static_cast<std::size_t>(i)]->setGeometry(
            left + column * columnWidth, top + row * rowHeight, columnWidth - 2, rowHeight);
    }
}

TProgressBar::TProgressBar(TForm* owner, const char* name) : TControl(owner, name) {
    // The bar's length alone shows how far a job is; no percentage is drawn on it.
    setTextVisible(false);
    setRange(0, ToBar(max_));
    setValue(0);
}

// Qt draws a bar of no range as busy, moving on its own; a job of no bytes is at its
// start, so the bar is drawn empty over a range of one.
void TProgressBar::SetMax(std::uint32_t max) {
    max_ = max;
    shift_ = max > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ? 1u : 0u;
    position_ = std::min(position_, max_);
    setRange(0, std::max(ToBar(max_), 1));
    setValue(ToBar(position_));
}

void TProgressBar::SetPosition(std::uint32_t position) {
    position_ = std::min(position, max_);
    setValue(ToBar(position_));
}

TImage::TImage(TForm* owner, const char* name) : TControl(owner, name) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetPicture(const std::uint8_t* pixels, int width, int height, int stride) {
    const QImage image(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied);
    // scaled() makes the copy that keeps the pixels once the caller's are gone.
    setPixmap(
        QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TImage::Clear() { clear(); }

QImage TImage::Shown() const { return pixmap().toImage(); }

TLevelMeter::TLevelMeter(TForm* owner, const char* name) : TControl(owner, name) {}

void TLevelMeter::SetRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    update();
}

// The rows share the height, none taller than a line of text; the name and figures take
// the text's width, the bar what is left between them.
void TLevelMeter::paintEvent(QPaintEvent*) {
    if (rows_.empty()) return;
    QPainter painter(this);
    // Many rows share the height in a smaller face.
    const int rowHeight =
        std::min(fontMetrics().height() + 2, height() / static_cast<int>(rows_.size()));
    QFont face = font();
    if (face.pixelSize() > rowHeight - 1) face.setPixelSize(std::max(rowHeight - 1, 1));
    painter.setFont(face);
    const QFontMetrics metrics(face);
    int nameWidth = 0;
    int figuresWidth = 0;
    for (const Row& row : rows_) {
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(FromBytes(row.name)));
        figuresWidth = std::max(figuresWidth, metrics.horizontalAdvance(FromBytes(row.figures)));
    }
    const int barLeft = nameWidth + 4;
    const int barWidth = std::max(width() - barLeft - figuresWidth - 4, 1);
    const auto along = [&](double db) {
        const double t = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
        return static_cast<int>(t * barWidth);
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const int top = static_cast<int>(i) * rowHeight;
        const QRect bar(barLeft, top + 1, barWidth, rowHeight - 2);
        painter.drawText(QRect(0, top, nameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         FromBytes(row.name));
        painter.fillRect(bar, palette().base());
        painter.fillRect(QRect(bar.left(), bar.top(), along(row.peakDb), bar.height()),
                         QColor(120, 170, 230));
        painter.fillRect(QRect(bar.left(), bar.top() + bar.height() / 4, along(row.rmsDb),
                               bar.height() - bar.height() / 2),
                         QColor(30, 80, 160));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(barLeft + barWidth + 4, top, figuresWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, FromBytes(row.figures));
    }
}
