#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One Kelvane per user and display. A second start hands its request to the running copy over a
// local socket in the user's runtime folder and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray capture = "capture";
    static inline const QByteArray hello = "hello";  // "show that you are running"

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for this user and X display.
    static QString socketPath();

    // Gives `request` to a running copy; true when one took it. Needs a QCoreApplication.
    static bool pass(const QByteArray& request, int timeoutMs = 3000);

    // Starts taking requests from later starts. False when the socket cannot be made.
    bool listen(std::function<void(const QByteArray&)> onRequest);

private:
    std::unique_ptr<QLocalServer> server_;
    std::function<void(const QByteArray&)> onRequest_;
};
