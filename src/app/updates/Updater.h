#pragma once

#include "core/base/Result.h"
#include "core/net/Http.h"
#include "core/releases/Releases.h"
#include "core/updates/UpdateCheck.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QThread;

// Checks the web site for a newer release, announces it or installs it at once as the update
// mode says, and replaces the running Kelvane.app folder with the new one. Each check runs in the
// short-lived helper program, so that checking alone never brings the TLS libraries into this
// process; the download waits on the network without blocking, and checking the download and
// unpacking it run on a worker thread. One install at a time.
class Updater : public QObject {
    Q_OBJECT
public:
    // What the updater works with; tests give their own.
    struct Setup {
        QString server;                 // the web site, "v1/…" is appended
        std::optional<QString> bundle;  // the running Kelvane.app; nothing when run from elsewhere
        QString version;                // the running version
        QString channel;                // the release channel and file kind
        QString publicKeyPEM;           // of the release-signing key
        std::function<QDateTime()> now;
        std::function<void(const QString&)> tell;  // a heads-up message
        // Starts the installed copy and ends this one; `aside` is the old folder, kept until the
        // new copy has come up.
        std::function<void(const QString& bundle, const QString& aside)> relaunch;
        QString checkProgram;  // kelvane-update-check, which asks the site
    };
    static Setup standard();

    static constexpr int firstCheckMs = 20'000;
    static constexpr int checkEveryMs = 6 * 3600 * 1000;
    static constexpr qint64 maxManifestBytes = 1 << 20;
    static constexpr qint64 maxArchiveBytes = qint64(1) << 30;

    explicit Updater(Setup setup, QObject* parent = nullptr);
    ~Updater() override;
    // The instance the application made, if any.
    static Updater* shared();

    // Arms the first check and the six-hourly one.
    void start();
    // One check; `manual` checks run in every mode and always say what they found.
    void check(bool manual, std::function<void()> done = {});
    // Downloads, checks and installs a release; on success the new copy is started and this one
    // ends. `done` runs when the install failed or was not started.
    void install(const Release& release, std::function<void()> done = {});

    const std::optional<Release>& available() const { return available_; }
    bool installing() const { return installing_; }
    const QString& version() const { return setup_.version; }

private:
    // Runs the helper; `answered` gets an answer that did not reach the site when the helper
    // could not be run, ran too long or answered nothing readable.
    void ask(const UpdateCheck::Request& request,
             std::function<void(const UpdateCheck::Answer&)> answered);
    void checked(const UpdateCheck::Answer& answer, bool manual, std::function<void()> done);
    void downloaded(const Release& release, const QString& folder, const QString& archive,
                    const HttpResult& reply);
    void unpacked(const QString& folder, const QString& staging, const Status& prepared);
    void fail(const QString& folder, const QString& staging, const QString& why);
    QString userAgent() const;

    Setup setup_;
    std::optional<Release> available_;
    bool installing_ = false;
    std::function<void()> installDone_;
    QTimer timer_;
    std::unique_ptr<QThread> worker_;
};
