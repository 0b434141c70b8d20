// A status bar of fixed panels, as the service window and the error dialog
// use it: each panel shows plain text or is painted by its owner through
// onDrawPanel (the panel painter sfg_StatusBarDisplay below).
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace tobrix {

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
