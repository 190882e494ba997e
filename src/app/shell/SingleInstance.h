#pragma once

#include "core/base/Result.h"
#include "core/ipc/FullShotRequest.h"
#include "core/ipc/InstanceSocket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLocalServer;

// One Kelvane per user and display. A second start hands its request to the running copy over a
// local socket in a folder of the user's own and leaves. Which copy runs is settled by an
// exclusive lock beside the socket, so a burst of starts leaves exactly one; both ends check
// that the other belongs to the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray capture = InstanceSocket::captureRequest;
    static inline const QByteArray pinsClickable = InstanceSocket::pinsClickableRequest;
    static inline const QByteArray ready = InstanceSocket::readyRequest;
    static inline const QByteArray hello = "hello";  // "show that you are running"

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder for the socket and its lock: $XDG_RUNTIME_DIR, else a folder of this user's in
    // the temporary folder. Refused, with the reason, when another user owns it or others may
    // write into it.
    static Result<QString> folder();
    // The socket's name for an X display as the X library reads it: host and display number
    // count, the screen does not (":87", ":87.0" and "unix:87" are one display).
    static QString socketName(const QString& display);
    static Result<QString> socketPath();

    // Gives `request` to a running copy; true when one took it. Needs no Qt application object.
    static bool pass(const QByteArray& request, int timeoutMs = 3000);
    // Gives `request` to a running copy and waits for its answer line (without the line break);
    // nothing when no copy took it or none answered in time. Needs no Qt application object.
    static std::optional<QByteArray> ask(const QByteArray& request, int timeoutMs);
    // Whether the running copy answers a request only once its work is done (`kelvane --full`,
    // `kelvane --edit`),
    // rather than "ok" on receipt.
    static bool answersWhenDone(const QByteArray& request);

    // Becomes the one copy for this user and display by taking the lock, or, while another copy
    // or start holds it, hands `request` to that one once it listens. Needs no Qt application
    // object, so the starts that lose never load a GUI. `run`: this is the copy (call `listen`
    // next); `handedOver`: another took the request. It fails when another holds the lock but
    // does not answer (`heldByAnother`), or when no lock could be had (this start may still run,
    // alone).
    enum class Outcome { run, handedOver };
    Result<Outcome> claim(const QByteArray& request);
    bool heldByAnother() const { return heldByAnother_; }
    // Takes requests of later starts; fails when the socket cannot be made.
    Status listen();
    void stopListening();
    // Where requests of later starts go; those that came before are given to it now. A request
    // that `answersWhenDone` must be answered through `reply`, once (for the others it does
    // nothing: they were answered on receipt).
    using Reply = std::function<void(const QByteArray& answer)>;
    using Handler = std::function<void(const QByteArray& request, const Reply& reply)>;
    void onRequest(Handler handler);

    static constexpr int maxConnections = 16;
    static constexpr int lineTimeoutMs = 2000;
    static constexpr qsizetype maxLineBytes = FullShotRequest::maxLine;  // longest line
    static_assert(maxLineBytes == qsizetype(InstanceSocket::maxLineBytes));

private:
    void take(const QByteArray& request, const Reply& reply);

    bool heldByAnother_ = false;
    int lock_ = -1;
    int connections_ = 0;
    QList<std::pair<QByteArray, Reply>> early_;  // requests taken before there was a handler
    Handler onRequest_;
    std::unique_ptr<QLocalServer> server_;
};
