#pragma once

#include <QString>
#include <QWidget>

// The share window's content: the link that was copied, and one button per share target.
class ShareView : public QWidget {
    Q_OBJECT
public:
    explicit ShareView(QString link, QWidget* parent = nullptr);
    static void open(const QString& link);
    const QString& link() const { return link_; }

private:
    QString link_;
};
