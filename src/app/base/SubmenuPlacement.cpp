#include "app/base/SubmenuPlacement.h"

#include <QEvent>
#include <QMenu>
#include <QScreen>

namespace SubmenuPlacement {

namespace {

// Menus touch at an edge, and styles let a submenu overlap its parent by a few pixels.
bool covers(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.width() > 4 && both.height() > 4;
}

bool coversAMenuAbove(const QMenu* submenu, const QRect& place) {
    for (const QWidget* above = submenu->parentWidget(); above; above = above->parentWidget())
        if (qobject_cast<const QMenu*>(above) && above->isVisible() &&
            covers(above->geometry(), place))
            return true;
    return false;
}

class KeepClear : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // At Show the menu has its place and is not on screen yet: moving it does not flicker.
        if (event->type() == QEvent::Show)
            if (auto* submenu = qobject_cast<QMenu*>(watched)) place(submenu);
        return false;
    }

private:
    static void place(QMenu* submenu) {
        const auto* parent = qobject_cast<const QMenu*>(submenu->parentWidget());
        if (!parent || !coversAMenuAbove(submenu, submenu->geometry())) return;
        const QRect left(QPoint(parent->geometry().left() - submenu->width(), submenu->y()),
                         submenu->size());
        const QScreen* screen = parent->screen();
        if (screen && screen->availableGeometry().contains(left) &&
            !coversAMenuAbove(submenu, left))
            submenu->move(left.topLeft());
    }
};

}  // namespace

void keepClear(QMenu* submenu) {
    submenu->installEventFilter(new KeepClear(submenu));
}

}  // namespace SubmenuPlacement
