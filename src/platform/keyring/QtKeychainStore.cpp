/*
 * Reads, saves and deletes secrets in the desktop keyring through QtKeychain jobs. Each call
 * prepares a job, connects its finished signal to the caller's callback and starts it, so the
 * answer comes later through the event loop. No state is kept between calls.
 */
#include "platform/keyring/QtKeychainStore.h"

#include <qt6keychain/keychain.h>
#include <QPointer>

namespace {

QString sentenceFor(QKeychain::Error error) {
    switch (error) {
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return QStringLiteral(
                "The keyring is locked or refused access, so the key can't be "
                "saved.");
        default:
            // No Secret Service on the session bus comes back as OtherError, not as
            // NoBackendAvailable.
            return SecretStore::noKeyring;
    }
}

// Settings shared by the three kinds of job. A job deletes itself once finished, so callers keep
// no pointer to it. The template returns the job's own type, which spares a cast.
template <class Job>
Job* prepared(Job* job, const QString& account) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

}  // namespace

void QtKeychainStore::read(const QString& service, const QString& account, QObject* context,
                           Read done) {
    auto* job = prepared(new QKeychain::ReadPasswordJob(service), account);
    // If context is destroyed first, the connection goes with it and done isn't called.
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         // A missing entry and a locked keyring look the same to the caller: no
                         // value.
                         if (finished->error() != QKeychain::NoError) return done(std::nullopt);
                         done(static_cast<QKeychain::ReadPasswordJob*>(finished)->textData());
                     });
    job->start();
}

void QtKeychainStore::write(const QString& service, const QString& account,
                            const std::optional<QString>& text, QObject* context, Written done) {
    // No text means delete, while an empty text is still written as a value.
    QKeychain::Job* job = text ? static_cast<QKeychain::Job*>(
                                     prepared(new QKeychain::WritePasswordJob(service), account))
                               : prepared(new QKeychain::DeletePasswordJob(service), account);
    if (text) static_cast<QKeychain::WritePasswordJob*>(job)->setTextData(*text);
    const bool deleting = !text;
    QObject::connect(
        job, &QKeychain::Job::finished, context,
        [done = std::move(done), deleting](QKeychain::Job* finished) {
            const QKeychain::Error error = finished->error();
            // Deleting what was never stored leaves the keyring as asked.
            if (error == QKeychain::NoError || (deleting && error == QKeychain::EntryNotFound))
                return done(succeeded());
            done(Failure{sentenceFor(error), 0});
        });
    job->start();
}
