/*
 * Builds the content of the share window from top to bottom: a headline, the shortened link, a
 * grid of share buttons and a note on who can open the link. A click turns the stored link into
 * the target's own address and hands it to the opener in Uploads, so nothing is opened from here
 * directly.
 */
#include "uploads/ShareView.h"

#include "shell/Windows.h"
#include "uploads/Kuvari.h"
#include "uploads/Uploads.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShareView::ShareView(QString link, QWidget* parent) : QWidget(parent), link_(std::move(link)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* headline = new QLabel(QStringLiteral("The private link is copied."), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);

    auto* address = new QLabel(this);
    address->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setForegroundRole(QPalette::PlaceholderText);
    // Cut in the middle to 380 pixels, so both ends of a long link stay visible; the tooltip holds
    // the whole.
    address->setText(address->fontMetrics().elidedText(link_, Qt::ElideMiddle, 380));
    address->setToolTip(link_);
    column->addWidget(address);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    for (const Kuvari::ShareTarget& target : Kuvari::shareTargets) {
        auto* button = new QPushButton(QString::fromUtf8(target.name), this);
        button->setMinimumWidth(110);
        // Refers to the entry in Kuvari::shareTargets itself, so that table must outlive the
        // button. A target that yields no address makes the click do nothing.
        connect(button, &QPushButton::clicked, this, [this, &target] {
            if (const auto address = Kuvari::shareURL(target, link_)) Uploads::open(*address);
        });
        // Three buttons to a row: index 4 lands in row 1, column 1.
        grid->addWidget(button, index / 3, index % 3);
        ++index;
    }
    column->addLayout(grid);

    auto* note = new QLabel(
        QStringLiteral("Only people with the whole link can open it, and it deletes itself."),
        this);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch();
    setMinimumWidth(380);
}

void ShareView::open(const QString& link) {
    Windows::show(QStringLiteral("Share"), QSize(420, 300), false, std::nullopt,
                  [link] { return std::make_unique<ShareView>(link); });
}
