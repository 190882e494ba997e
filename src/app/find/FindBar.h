#pragma once

#include "app/editor/EditorPanel.h"
#include "app/find/FindSearch.h"

#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <array>
#include <optional>

class QPainter;
struct ToolbarLook;

// The find bar of one editor: a search field floating by the action bar. It reads the text of
// the selection once (off the main thread), then as the user types outlines every place where
// the text occurs, or related words when a single word occurs nowhere. The editor paints the bar
// and the outlines; the field is a child widget of the editor.
class FindBar : public QObject, public EditorPanel {
    Q_OBJECT
public:
    static constexpr qreal height = 46;

    explicit FindBar(EditorPanelHost& editor);
    ~FindBar() override;

    bool isOpen() const override { return open_; }
    const QRectF& frame() const { return frame_; }
    const QRectF& fieldFrame() const { return fieldFrame_; }
    // Previous, next and Highlight.
    const std::array<QRectF, 3>& buttons() const { return buttons_; }
    std::optional<int> hoverButton;
    QLineEdit& field() { return *field_; }
    const FindSearch& search() const { return search_; }
    QString status() const { return search_.status(field_->text()); }

    void open() override;
    void close() override;
    void selectionChanged() override { update(); }
    bool press(QPointF point) override;
    std::optional<Qt::CursorShape> hover(QPointF point) override;
    void paintOnPicture(QPainter& painter, const QRectF& selection) const override;
    void paint(QPainter& painter, const ToolbarLook& look) override;
    // Reads the selection's text in the background; an answer for an area left since is dropped.
    void scan();
    // Finds the field's text in the lines read (scanning first when the selection left them).
    void update();
    void layout();
    void step(int by);
    // Turns the places found into marker marks, in one undo step, and closes the bar.
    void highlight();
    void click(QPointF point);
    std::optional<int> hitIndex(QPointF point) const { return search_.hitIndex(point); }
    void setIndex(int index);
    std::optional<int> button(QPointF point) const;

    void drawHits(QPainter& painter, const QRectF& area) const;
    void draw(QPainter& painter, const ToolbarLook& look) const;

    // Opens the bar, reads the selection's text at once (waiting for it) and finds `query`.
    void scanNow(const QString& query);

private:
    bool bright() const;
    QFont statusFont() const;
    void repaint();
    void drawButtons(QPainter& painter, const ToolbarLook& look) const;

    EditorPanelHost& editor_;
    QPointer<QLineEdit> field_;  // a child of the view
    FindSearch search_;
    bool open_ = false;
    QRectF frame_, fieldFrame_;
    std::array<QRectF, 3> buttons_{};
};
