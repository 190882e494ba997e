#include "Browser.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Browser {

bool available() {
    return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
}

namespace {

QString load(const QString& address) {
    QTemporaryDir profile;
    QProcess browser;
    // Off the tests' session bus: there the browser would start the desktop portal, whose
    // document store mounts itself in the runtime folder and outlives the run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    browser.setProcessEnvironment(environment);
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

}  // namespace

// The budget is of virtual time, which runs ahead while the page waits, but a video's decoding
// keeps real time: on a busy machine the budget can be spent before the first frame. A page
// still opening is opened again.
QString dom(const QString& address) {
    QString page;
    for (int attempt = 0; attempt < 3; ++attempt) {
        page = load(address);
        if (attribute(page, QStringLiteral("data-state")) != u"opening") break;
    }
    return page;
}

QString attribute(const QString& dom, const QString& name) {
    const QString start = u' ' + name + QStringLiteral("=\"");
    const qsizetype at = dom.indexOf(start);
    if (at < 0) return {};
    const qsizetype from = at + start.size();
    return dom.mid(from, dom.indexOf(u'"', from) - from);
}

}  // namespace Browser
