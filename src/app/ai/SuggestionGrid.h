#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// A button per suggestion, in as many equal columns as the width gives room for at the least
// column width, and rows as needed: long labels are never squeezed into narrow columns.
class SuggestionGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowest = 170;  // points a column takes at the least
    static constexpr int spacing = 8;

    SuggestionGrid(const QStringList& suggestions, std::function<void(const QString&)> chosen,
                   QWidget* parent = nullptr);

    // How many columns `width` points hold for `count` buttons: one at the least.
    static int columnsFor(int width, int count);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    const QList<QPushButton*>& buttons() const { return buttons_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeight() const;

    QList<QPushButton*> buttons_;
};
