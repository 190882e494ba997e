/*
 * Places the suggestion buttons by hand instead of through a layout. columnsFor and rowHeight feed
 * both heightForWidth and resizeEvent, so the height promised to the parent matches what is
 * placed.
 */
#include "app/ai/SuggestionGrid.h"

#include <QPushButton>

#include <algorithm>

SuggestionGrid::SuggestionGrid(const QStringList& suggestions,
                               std::function<void(const QString&)> chosen, QWidget* parent)
    : QWidget(parent) {
    for (const QString& text : suggestions) {
        auto* button = new QPushButton(text, this);
        button->setToolTip(text);
        connect(button, &QPushButton::clicked, this, [chosen, text] { chosen(text); });
        buttons_.append(button);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SuggestionGrid::columnsFor(int width, int count) {
    // One gap is added because n columns have n - 1 gaps: 640 points give 648 / 178 = 3. There are
    // no more columns than buttons, and the limit of at least 1 keeps clamp valid and the
    // divisions from dividing by zero when there are none.
    return std::clamp((width + spacing) / (narrowest + spacing), 1, std::max(count, 1));
}

int SuggestionGrid::rowHeight() const {
    int height = 0;
    for (const QPushButton* button : buttons_)
        height = std::max(height, button->sizeHint().height());
    return height;
}

int SuggestionGrid::heightForWidth(int width) const {
    if (buttons_.isEmpty()) return 0;
    const int columns = columnsFor(width, int(buttons_.size()));
    // Rounds up: 5 buttons in 3 columns give 7 / 3 = 2 rows.
    const int rows = int((buttons_.size() + columns - 1) / columns);
    return rows * rowHeight() + (rows - 1) * spacing;
}

QSize SuggestionGrid::sizeHint() const {
    const int width = 3 * narrowest + 2 * spacing;
    return {width, heightForWidth(width)};
}

QSize SuggestionGrid::minimumSizeHint() const {
    return {narrowest, heightForWidth(narrowest)};
}

void SuggestionGrid::resizeEvent(QResizeEvent*) {
    const int columns = columnsFor(width(), int(buttons_.size()));
    // Whole points; a remainder stays free at the right edge.
    const int columnWidth = (width() - (columns - 1) * spacing) / columns;
    const int height = rowHeight();
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry((i % columns) * (columnWidth + spacing),
                                 (i / columns) * (height + spacing), columnWidth, height);
    updateGeometry();
}
