/*
 * Shows a finished page in a window of its own: the picture in a scroll area, a caption under it
 * and a row of buttons. open() works out a starting width and gives Windows::show a function that
 * builds the view. The picture's height follows from the width the layout gives it, and a repaint
 * draws just the part that was exposed. Copy and Save go through ImageActions from both buttons
 * and shortcuts, while Upload and Ask AI call the functions in the handoff.
 */
#include "app/scroll/ScrollResultView.h"

#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/base/Windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The page at the width it is given, painted a band at a time: a page can be 30,000 rows.
class PageView : public QWidget {
public:
    // A zero or negative scale becomes 1, because factor() and sizeHint() divide by it.
    PageView(const QImage& page, qreal scale, QWidget* parent)
        : QWidget(parent), page_(page), scale_(scale > 0 ? scale : 1) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // A page of 1600 × 6000 pixels at scale 2 is 3000 high when given 900 points, since it never
    // grows past its size in points, and 1500 high when given 400. Rounding up keeps the last
    // partial row.
    int heightForWidth(int w) const override {
        return page_.isNull() ? 0 : int(std::ceil(page_.height() * factor(w)));
    }
    QSize sizeHint() const override {
        const int w = int(page_.width() / scale_);
        return {w, heightForWidth(w)};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (page_.isNull()) return;
        const qreal f = factor(width());
        // The exposed part, cut to where the picture lies, since the widget may be larger than the
        // picture.
        const QRectF target =
            QRectF(event->rect()).intersected(QRectF(0, 0, page_.width() * f, page_.height() * f));
        if (target.isEmpty()) return;
        // The same part in page pixels: at a factor of 0.5, widget rows 100 to 200 come from page
        // rows 200 to 400.
        const QRectF source(target.x() / f, target.y() / f, target.width() / f,
                            target.height() / f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, page_, source);
    }

private:
    // Shown at its size in points, or smaller to fit the width.
    qreal factor(int w) const { return std::min(1.0 / scale_, qreal(w) / page_.width()); }

    QImage page_;
    qreal scale_;
};

}  // namespace

ScrollResultView::ScrollResultView(QImage page, qreal scale, QString note, Handoff handoff,
                                   QWidget* parent)
    : QWidget(parent),
      page_(std::move(page)),
      scale_(scale > 0 ? scale : 1),
      note_(std::move(note)),
      handoff_(std::move(handoff)) {
    setMinimumSize(480, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    // Makes the holder follow the viewport's width, which is what lets the page shrink with the
    // window instead of keeping its size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(16, 16, 16, 16);
    // QImage shares its pixels between copies, so the view and its PageView hold one page in
    // memory.
    padded->addWidget(new PageView(page_, scale_, holder));
    // Takes the height left over, so a short page stays at the top.
    padded->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // The caption on a line of its own: a note beside the buttons was cut off at the window's
    // width.
    auto* size = new QLabel(caption(), this);
    size->setObjectName(QStringLiteral("caption"));
    size->setForegroundRole(QPalette::PlaceholderText);
    size->setWordWrap(true);
    size->setContentsMargins(12, 10, 12, 0);
    layout->addWidget(size);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 12);
    row->addStretch(1);
    // Captures `row` by reference, so it may be called only while the constructor runs. The
    // buttons belong to the window, and their actions go with it.
    auto button = [&](const QString& text, std::function<void()> action) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, std::move(action));
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("Copy"), [this] { copy(); });
    button(QStringLiteral("Save…"), [this] { save(); });
    QPushButton* upload = button(QStringLiteral("Upload"), [this] {
        if (handoff_.upload) handoff_.upload(page_, scale_);
    });
    // A handoff without this function leaves the button in its place but disabled.
    upload->setEnabled(bool(handoff_.upload));
    QPushButton* ask = button(QStringLiteral("Ask AI"), [this] {
        if (handoff_.askAI) handoff_.askAI(page_);
    });
    ask->setEnabled(bool(handoff_.askAI));
    layout->addLayout(row);

    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
            &ScrollResultView::copy);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
            &ScrollResultView::save);
}

QString ScrollResultView::caption() const {
    QString text = QStringLiteral("%1 × %2 px").arg(page_.width()).arg(page_.height());
    // A capture that reached the end of its page passes an empty note, and then the size stands
    // alone.
    if (!note_.isEmpty()) text += QStringLiteral(" · ") + note_;
    return text;
}

void ScrollResultView::copy() {
    ImageActions::copyAndSay(page_, scale_);
}

void ScrollResultView::save() {
    ImageActions::save(page_, scale_);
}

QWidget* ScrollResultView::open(const QImage& page, qreal scale, const QString& note,
                                const Handoff& handoff) {
    // A page 1280 pixels wide at scale 2 asks for 640 + 40 = 680 points, which leaves room for the
    // 16 point margins on both sides. The floor of 0.1 keeps a zero scale from dividing.
    const int width = int(std::min(page.width() / std::max(scale, 0.1) + 40, 900.0));
    return Windows::show(
        QStringLiteral("Scrolling capture"), QSize(width, 760), true, std::nullopt,
        [&] { return std::make_unique<ScrollResultView>(page, scale, note, handoff); });
}
