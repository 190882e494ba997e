/*
 * Turns a portal method's two-step answer into one blocking call. The method's reply brings the
 * path of a request object, and the results come later as a Response signal on that object. `call`
 * predicts the path, listens there, sends the message, moves the subscription if the reply names
 * another path, then runs events until `response` fills `answer_` or the time runs out. The
 * receiver is a local of `call`, so its subscription is dropped before the results are judged.
 */
#include "platform/portal/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts the Request object for a handle token of this connection.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    // A unique bus name such as ":1.42" loses its colon and becomes "1_42", the form a path
    // element can hold.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

void PortalRequest::response(uint code, const QVariantMap& results) {
    answer_ = {code, results};
}

Result<QVariantMap> PortalRequest::call(const QString& interface, const QString& method,
                                        QList<QVariant> arguments, QVariantMap options,
                                        const QString& what, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Failure{QStringLiteral("There is no desktop session bus to ask for %1.").arg(what)};
    // Padded to eight hex digits: a random 0xbeef gives "kelvane0000beef".
    const QString token =
        QStringLiteral("kelvane%1")
            .arg(qulonglong(QRandomGenerator::global()->generate()), 8, 16, QChar(u'0'));
    options.insert(QStringLiteral("handle_token"), token);
    PortalRequest request;
    // Subscribed before the call, so that a quick answer is not missed.
    QString path = requestPath(bus, token);
    const auto listen = [&](const QString& on) {
        return bus.connect(portal, on, requestInterface, QStringLiteral("Response"), &request,
                           SLOT(response(uint, QVariantMap)));
    };
    listen(path);
    QDBusMessage message = QDBusMessage::createMethodCall(portal, portalPath, interface, method);
    arguments.append(options);
    message.setArguments(arguments);
    // The time limit covers this call alone; the wait for the signal below starts a new one, so
    // 10,000 ms can add up to about 20 seconds.
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(portal, path, requestInterface, QStringLiteral("Response"), &request,
                       SLOT(response(uint, QVariantMap)));
        return Failure{QStringLiteral("The desktop portal did not take the request for %1 (%2).")
                           .arg(what, reply.errorMessage())};
    }
    // Older portals choose the object themselves.
    if (const auto handle = reply.arguments().value(0).value<QDBusObjectPath>();
        !handle.path().isEmpty() && handle.path() != path) {
        bus.disconnect(portal, path, requestInterface, QStringLiteral("Response"), &request,
                       SLOT(response(uint, QVariantMap)));
        // `path` must follow the subscription, since the disconnect after the wait uses it.
        path = handle.path();
        listen(path);
    }
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    // The timer also wakes the loop below: without its event, WaitForMoreEvents could block for
    // good when no signal comes.
    limit.start(timeoutMs);
    while (!request.answer_ && limit.isActive()) wait.processEvents(QEventLoop::WaitForMoreEvents);
    bus.disconnect(portal, path, requestInterface, QStringLiteral("Response"), &request,
                   SLOT(response(uint, QVariantMap)));
    if (!request.answer_)
        return Failure{QStringLiteral("The desktop portal did not answer the request for %1 "
                                      "within %2 seconds.")
                           .arg(what)
                           .arg(timeoutMs / 1000)};
    const auto& [code, results] = *request.answer_;
    if (code == 1)
        return Failure{QStringLiteral("The desktop refused the request for %1.").arg(what)};
    if (code != 0)
        return Failure{QStringLiteral("The desktop portal could not give %1.").arg(what)};
    return results;
}
