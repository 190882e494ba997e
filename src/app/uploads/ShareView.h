#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

// The share window's content: the link that was copied (whole, with a button that copies it
// again), one button per share target, and when the link deletes itself.
class ShareView : public QWidget {
    Q_OBJECT
public:
    explicit ShareView(QString link, const QDateTime& expires = {}, QWidget* parent = nullptr);
    static void open(const QString& link, const QDateTime& expires);
    const QString& link() const { return link_; }

private:
    QString link_;
};
