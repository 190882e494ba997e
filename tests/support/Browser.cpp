#include "Browser.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Browser {

bool available() {
    return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
}

QString dom(const QString& address) {
    QTemporaryDir profile;
    QProcess browser;
    // The sandbox needs user namespaces the test machine may not give (and root refuses it).
    browser.start(QStringLiteral("chromium"),
                  {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--user-data-dir=" + profile.path(), "--virtual-time-budget=10000", "--dump-dom",
                   address});
    if (!browser.waitForFinished(60000)) {
        browser.kill();
        browser.waitForFinished();
    }
    return QString::fromUtf8(browser.readAllStandardOutput());
}

QString attribute(const QString& dom, const QString& name) {
    const QString start = u' ' + name + QStringLiteral("=\"");
    const qsizetype at = dom.indexOf(start);
    if (at < 0) return {};
    const qsizetype from = at + start.size();
    return dom.mid(from, dom.indexOf(u'"', from) - from);
}

}  // namespace Browser
