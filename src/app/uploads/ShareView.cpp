/*
 * Builds the share window's content in the constructor, around a link that doesn't change
 * afterwards. The copy button and the target buttons read link_ when clicked, and open() gives
 * Windows a function that makes the widget. The headline only states that the link is copied: the
 * caller must have put it on the clipboard.
 */
#include "app/uploads/ShareView.h"

#include "app/base/Hud.h"
#include "app/base/Windows.h"
#include "app/uploads/Uploads.h"
#include "core/uploads/Kuvari.h"
#include "core/uploads/Upload.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ShareView::ShareView(QString link, const QDateTime& expires, QWidget* parent)
    : QWidget(parent), link_(std::move(link)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* headline = new QLabel(QStringLiteral("The private link is copied."), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);

    // The whole link in a field: selecting and copying it gives the link, however the field
    // shows it.
    auto* row = new QHBoxLayout;
    auto* address = new QLineEdit(link_, this);
    address->setObjectName(QStringLiteral("link"));
    address->setReadOnly(true);
    address->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The cursor starts out behind the text, which would scroll a long link to its end; this shows
    // its beginning.
    address->setCursorPosition(0);
    row->addWidget(address, 1);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(link_);
        HUD::show(QStringLiteral("Link copied"));
    });
    row->addWidget(copy);
    column->addLayout(row);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    for (const Kuvari::ShareTarget& target : Kuvari::shareTargets) {
        auto* button = new QPushButton(QString::fromUtf8(target.name), this);
        button->setMinimumWidth(110);
        // The target is captured by reference, so shareTargets must outlive the window. When no
        // address can be made for it, the click does nothing.
        connect(button, &QPushButton::clicked, this, [this, &target] {
            if (const auto address = Kuvari::shareURL(target, link_)) Uploads::open(*address);
        });
        // Three buttons to a row: index 4 lands in row 1, column 1.
        grid->addWidget(button, index / 3, index % 3);
        ++index;
    }
    column->addLayout(grid);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An invalid expiry leaves this empty, and the note then names no time.
    const QString left = expires.isValid() ? Upload::timeLeft(expires, now) : QString();
    const QString deletes =
        left.isEmpty()
            ? QStringLiteral("it deletes itself.")
            : QStringLiteral("it deletes itself in %1 (%2).").arg(left, Upload::when(expires, now));
    auto* note = new QLabel(
        QStringLiteral("Only people with the whole link can open it, and ") + deletes, this);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setWordWrap(true);
    column->addWidget(note);
    setMinimumWidth(380);
}

void ShareView::open(const QString& link, const QDateTime& expires) {
    // Link and expiry are captured by copy, so the function doesn't depend on the caller's
    // arguments.
    Windows::show(QStringLiteral("Share"), QSize(), false, std::nullopt,
                  [link, expires] { return std::make_unique<ShareView>(link, expires); });
}
