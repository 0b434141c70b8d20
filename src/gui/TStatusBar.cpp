/*
 * Draws a row of fixed-width panels, with the last one stretching to the widget's right edge, and
 * paints the three status messages kept in globals. Plain panels get their text; owner-drawn ones
 * go to onDrawPanel. sfg_StatusBarDisplay is such a painter: it picks the message by panel index,
 * and the colour and icon by the status type through sfg_StatusPanelStyle. The globals have no
 * link to the widget, so a changed message shows only at the next paint.
 */
#include "gui/TStatusBar.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "base/SysECommUtils.h"

namespace tobrix {

// Panels 0, 1 and 2 read message and type 1, 2 and 3.
std::string gStatusMsg1, gStatusMsg2, gStatusMsg3;
std::string gStatusType1, gStatusType2, gStatusType3;

void sfg_ResetStatusMessages() {
    gStatusMsg1.clear();
    gStatusMsg2.clear();
    gStatusMsg3.clear();
    gStatusType1.clear();
    gStatusType2.clear();
    gStatusType3.clear();
}

// For example "Error" fills the panel red (255, 0, 0) with white text and icon 72. An unknown or
// empty type leaves the panel unfilled with icon 49, which statusIcon draws as the file icon.
StatusPanelStyle sfg_StatusPanelStyle(const std::string& statusType) {
    if (statusType == "Msg") return {true, 213, 255, 213, false, 29};
    if (statusType == "Info") return {true, 255, 243, 159, false, 28};
    if (statusType == "Error") return {true, 255, 0, 0, true, 72};
    if (statusType == "Warn") return {true, 255, 255, 0, false, 50};
    if (statusType == "Alert") return {true, 255, 166, 166, false, 101};
    return {false, 0, 0, 0, false, 49};
}

namespace {
constexpr int kPanelGap = 2;    // between panels
constexpr int kTextPadding = 6;  // text of a plain panel from its left edge
constexpr int kIconSize = 16;

// The shared image list's pictures for the painter's icon indices, taken
// from the style's standard icons.
QIcon statusIcon(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
        case 28: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case 29: return style->standardIcon(QStyle::SP_DialogApplyButton);
        case 50: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case 72: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case 101: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
        // Any other index, 49 included, draws the generic file icon.
        default: return style->standardIcon(QStyle::SP_FileIcon);
    }
}
}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TStatusBar::AddPanel(const QString& text, int width, PanelStyle style) {
    // Repaints everything, because the panel that was last stops stretching.
    panels_.push_back(Panel{text, width, style});
    update();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    // A bad index throws std::out_of_range from at.
    Panel& p = panels_.at(static_cast<size_t>(index));
    if (p.text == text) return;
    p.text = text;
    // Only this panel's rectangle is repainted, and only when the text changed.
    update(PanelRect(index));
}

QRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    // The left edge is the sum of the earlier widths and gaps: widths 100 and 150 put panel 2 at
    // 100+2+150+2 = 254.
    for (int i = 0; i < index; ++i) left += panels_[static_cast<size_t>(i)].width + kPanelGap;
    const bool last = index == PanelCount() - 1;
    // The last panel takes whatever width the widget has left, never less than zero; its own width
    // counts only in sizeHint.
    const int width = last ? std::max(0, this->width() - left) : panels_.at(static_cast<size_t>(index)).width;
    return QRect(left, 0, width, height());
}

QSize TStatusBar::sizeHint() const {
    int width = 0;
    for (const Panel& p : panels_) width += p.width + kPanelGap;
    // The taller of the text height plus 8 and the icon plus 6, so the bar is at least 22 pixels
    // high.
    return QSize(width, std::max(fontMetrics().height() + 8, kIconSize + 6));
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const Panel& p = panels_[static_cast<size_t>(i)];
        const QRect r = PanelRect(i);
        painter.save();
        // The clip keeps owner-drawn content inside its panel; restore undoes the clip, font and
        // pen before the edge is drawn.
        painter.setClipRect(r);
        // An owner-draw panel with no callback set falls back to drawing its text.
        if (p.style == PanelStyle::OwnerDraw && onDrawPanel) {
            onDrawPanel(painter, i, r);
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(r.adjusted(kTextPadding, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, p.text);
        }
        painter.restore();
        // A sunken edge around every panel.
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

void sfg_StatusBarDisplay(TStatusBar& StatusBar, QPainter& Painter, int Panel, const QRect& Rect) {
    const std::string* msg = nullptr;
    const std::string* type = nullptr;
    switch (Panel) {
        case 0: msg = &gStatusMsg1; type = &gStatusType1; break;
        case 1: msg = &gStatusMsg2; type = &gStatusType2; break;
        case 2: msg = &gStatusMsg3; type = &gStatusType3; break;
        // Panels past the third draw nothing.
        default: return;
    }
    const StatusPanelStyle style = sfg_StatusPanelStyle(*type);
    QFont font = StatusBar.font();
    font.setPointSize(kStatusFontSize);
    Painter.setFont(font);
    QColor text = StatusBar.palette().color(QPalette::WindowText);
    // Without a fill the panel keeps the palette's text colour.
    if (style.fill) {
        Painter.fillRect(Rect, QColor(style.r, style.g, style.b));
        text = style.whiteText ? Qt::white : Qt::black;
    }
    // Centres the icon vertically; in a panel shorter than the icon, the icon sits at the top.
    const int iconTop = Rect.top() + std::max(0, (Rect.height() - kIconSize) / 2);
    statusIcon(style.iconIndex).paint(&Painter, QRect(Rect.left() + kStatusIconLeft, iconTop, kIconSize, kIconSize));
    Painter.setPen(text);
    // Clamped to zero width for a panel narrower than the text offset.
    Painter.drawText(QRect(Rect.left() + kStatusTextLeft, Rect.top() + kStatusTextTop,
                           std::max(0, Rect.width() - kStatusTextLeft), Rect.height() - kStatusTextTop),
                     Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(*msg));
}

}  // namespace tobrix
