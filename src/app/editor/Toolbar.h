#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// How floating panels (bars, palette, font list) look: normal glass, or bright mode's solid
// dark panels with thicker borders and yellow "on" state.
struct ToolbarLook {
    bool bright = false;
    QColor accent = QColor(0x0a, 0x84, 0xff);  // the desktop's highlight colour

    QColor panelFill() const;
    QColor panelBorder() const;
    qreal borderWidth() const;
    QColor on() const;
};

struct ToolButton {
    QString tip;
    QString label;
    std::optional<QString> key;  // the shortcut shown in the tip
    QStringList symbols;         // icon names to try in order
    std::function<bool()> isActive = [] { return false; };
    std::function<bool()> isEnabled = [] { return true; };
    std::function<void(QPainter&, const QRectF&)> paint = nullptr;  // drawn instead of a symbol
    std::function<QString()> paintKey = nullptr;  // what the drawn icon depends on
    std::function<void()> action = nullptr;
    // More ways to do it, offered by a right click on the button ("Save As…").
    std::vector<std::pair<QString, std::function<void()>>> more = {};
    QString command = {};  // the id of the editor's command it runs, if any
};

// A button's place in a bar.
struct BarIndex {
    int group = 0;
    int index = 0;
    bool operator==(const BarIndex&) const = default;
};

// A floating bar of buttons in groups, vertical or horizontal. Measures are points.
class Toolbar {
public:
    static constexpr qreal button = 32;
    static constexpr qreal padding = 4;
    static constexpr qreal spacing = 2;
    static constexpr qreal gap = 8;
    // The widest a button's name may make it; a longer name is cut short with an ellipsis, so
    // that no name can push a bar off the screen.
    static constexpr qreal longestLabel = 120;

    Toolbar(bool vertical, QList<QList<ToolButton>> groups);

    const bool vertical;
    QList<QList<ToolButton>> groups;
    std::optional<QFont> labelFont;  // none: names hidden
    QRectF frame;
    QList<QRectF> groupFrames;
    QList<QList<QRectF>> buttonFrames;

    QSizeF size() const;
    void layout(QPointF origin);
    std::optional<BarIndex> hit(QPointF p) const;
    void draw(QPainter& painter, const ToolbarLook& look, std::optional<BarIndex> hover,
              std::optional<BarIndex> pressed) const;
    const ToolButton* buttonAt(BarIndex at) const;
    // Where a button's name goes: the whole button across a horizontal bar, beside the icon
    // down a vertical one.
    QRectF labelRect(const QRectF& buttonFrame) const;
    // The names (with names shown) that do not fit their place with 2 points to spare either
    // side, as laid out last.
    QStringList labelsCutShort() const;

    // The shadow bars cast, under another floating panel.
    static void drawShadow(QPainter& painter, const QRectF& panel);

    // The icon for the first existing symbol name, at a point size and weight, tinted.
    static std::optional<QImage> symbol(const QStringList& names, qreal size, bool semibold,
                                        const QColor& color, qreal devicePixelRatio);

private:
    QList<QList<QSizeF>> cells() const;
    QString drawKey(const ToolbarLook& look, std::optional<BarIndex> hover,
                    std::optional<BarIndex> pressed, qreal ratio) const;
    void drawGroups(QPainter& painter, const ToolbarLook& look, std::optional<BarIndex> hover,
                    std::optional<BarIndex> pressed) const;
    void drawButton(QPainter& painter, const ToolButton& button, const QRectF& frame,
                    const ToolbarLook& look, bool hover, bool pressed) const;

    // The bar as last drawn, with its shadow: bars change far less often than the editor repaints.
    mutable QImage picture_;
    mutable QString pictureKey_;
};
