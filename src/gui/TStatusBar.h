// A status bar of fixed panels, as the service window and the error dialog
// use it: each panel shows plain text or is painted by its owner through
// onDrawPanel (the panel painter sfg_StatusBarDisplay below).
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace tobrix {

// ---- The status messages ----------------------------------------------------
// Up to three status messages with their types ("Msg", "Info", "Error",
// "Warn", "Alert"), painted by the window's owner-drawn panels.
extern std::string gStatusMsg1, gStatusMsg2, gStatusMsg3;
extern std::string gStatusType1, gStatusType2, gStatusType3;

// How a panel of a given type is painted, independent of the toolkit.
struct StatusPanelStyle {
    bool fill;              // false: the panel keeps its colours
    unsigned char r, g, b;  // fill colour
    bool whiteText;         // white text, else black
    int iconIndex;          // icon of the shared image list
};
StatusPanelStyle sfg_StatusPanelStyle(const std::string& statusType);
// Font size and offsets of the painted panel.
constexpr int kStatusFontSize = 8, kStatusTextLeft = 30, kStatusTextTop = 2, kStatusIconLeft = 6;
// Clears the three messages and their types (tests).
void sfg_ResetStatusMessages();

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    enum class PanelStyle { Text, OwnerDraw };
    struct Panel {
        QString text;
        int width = 100;  // pixels; the last panel takes the rest of the bar
        PanelStyle style = PanelStyle::Text;
    };

    explicit TStatusBar(QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    void AddPanel(const QString& text, int width, PanelStyle style = PanelStyle::Text);
    const QString& PanelText(int index) const { return panels_.at(static_cast<size_t>(index)).text; }
    void SetPanelText(int index, const QString& text);
    QRect PanelRect(int index) const;

    // Paints an owner-drawn panel: (painter, panel index, panel rectangle).
    std::function<void(QPainter&, int, const QRect&)> onDrawPanel;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Panel> panels_;
};

// The status-bar panel painter: panel n (0-based) shows gStatusMsg<n+1> with
// the colours and icon of gStatusType<n+1> ("Msg", "Info", "Error", "Warn",
// "Alert"; any other type keeps the bar's colours).
void sfg_StatusBarDisplay(TStatusBar& StatusBar, QPainter& Painter, int Panel, const QRect& Rect);

}  // namespace tobrix
