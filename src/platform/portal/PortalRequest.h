#pragma once

#include "core/base/Result.h"

#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

// One call to a desktop portal method that answers through an org.freedesktop.portal.Request
// object: the call goes out with a handle token of its own, and the answer is the Response
// signal on that object, waited for in a local event loop (the interface keeps painting) up to a
// time limit. One thread, the main one.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // The Response's results when its code is 0; a failure naming `what` otherwise: refused or
    // cancelled (1), failed (2), no portal, no answer in time.
    static Result<QVariantMap> call(const QString& interface, const QString& method,
                                    QList<QVariant> arguments, QVariantMap options,
                                    const QString& what, int timeoutMs);

private slots:
    void response(uint code, const QVariantMap& results);

private:
    std::optional<std::pair<uint, QVariantMap>> answer_;
};
