/*
 * Exercises the single-instance socket from both ends: a listening copy runs inside the test
 * process while local sockets or a separate client program send it lines. Socket names and the
 * folder that holds them are checked first, without a listener. The remaining tests build a
 * RunningCopy, which points XDG_RUNTIME_DIR at a temporary folder, claims the socket, listens, and
 * records the requests it accepts. Tests must check its listening flag before connecting, since a
 * failed claim or listen is reported only there.
 */
#include "app/shell/SingleInstance.h"

#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// XDG_RUNTIME_DIR for one test.
struct RuntimeFolder {
    QTemporaryDir dir;
    // Read by the member initializer, so it holds the outer value before the constructor body
    // overwrites the variable.
    QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    RuntimeFolder() {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", before); }
};

// The one copy, listening in a runtime folder of its own; what it is asked is in `taken`.
bool claims(SingleInstance& instance) {
    // A claim may succeed and still report an outcome other than run, so both are checked.
    const auto claimed = instance.claim(SingleInstance::hello);
    return claimed && claimed.value() == SingleInstance::Outcome::run;
}

// Member order matters. The runtime folder comes first so that the variable is set before the
// socket path is worked out and the claim is made. Destruction runs the other way, so the instance
// is gone before its folder is deleted and the variable restored.
struct RunningCopy {
    RuntimeFolder runtime;
    SingleInstance instance;
    QList<QByteArray> taken;
    QString path = SingleInstance::socketPath().value();
    // listen() is called only when the claim said to run.
    bool listening = claims(instance) && instance.listen().ok();
    RunningCopy() {
        // The handler captures this, so a RunningCopy has to stay where it was built.
        instance.onRequest([this](const QByteArray& request, const SingleInstance::Reply&) {
            taken.append(request);
        });
    }
};

}  // namespace

TEST(SingleInstance, OneSocketPerDisplayHoweverItIsSpelt) {
    const QString local = SingleInstance::socketName(":87");
    // The screen number, a unix prefix and leading zeros make no difference: ":87.0" and ":087"
    // both give the name of ":87".
    for (const char* same : {":87.0", "unix:87", "unix:87.0", ":087", "unix/:87", "unix/:87.0"})
        EXPECT_EQ(SingleInstance::socketName(same), local) << same;
    for (const char* other : {":88", "elsewhere:87", "elsewhere:87.1", "tcp/elsewhere:87"})
        EXPECT_NE(SingleInstance::socketName(other), local) << other;
    EXPECT_EQ(local, "kelvane-87.socket");
    // Slashes and the colon become underscores while dots stay, so "../../x:1" is a single file
    // name and can't climb out of the folder.
    EXPECT_EQ(SingleInstance::socketName("../../x:1"), "kelvane-.._.._x_1.socket");
}

TEST(SingleInstance, OnlyAFolderOfTheUsersOwn) {
    RuntimeFolder runtime;
    EXPECT_EQ(SingleInstance::folder().value(), runtime.dir.path());
    ::chmod(QFile::encodeName(runtime.dir.path()).constData(), 0777);
    // With mode 0777 the folder is refused, and socketPath() fails along with it.
    ASSERT_FALSE(SingleInstance::folder().ok());
    EXPECT_TRUE(SingleInstance::folder().failure().message.contains("others may write"));
    EXPECT_FALSE(SingleInstance::socketPath().ok());

    // Without a runtime folder: one of the user's own in the temporary folder.
    QTemporaryDir temp;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const auto own = SingleInstance::folder();
    ASSERT_TRUE(own.ok()) << own.failure().message.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(own.value()).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must be for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Made first by someone else: refused, not used.
    if (::getuid() == 0) {
        // Only root may give a folder away, hence the check on the user id around this step.
        ASSERT_EQ(::chown(QFile::encodeName(own.value()).constData(), 65534, 65534), 0);
        ASSERT_FALSE(SingleInstance::folder().ok());
        EXPECT_TRUE(SingleInstance::folder().failure().message.contains("another user"));
    }
    qputenv("TMPDIR", tmpdir);
}

TEST(SingleInstance, IdleConnectionsCannotWearItDown) {
    RunningCopy copy;
    ASSERT_TRUE(copy.listening);
    const QString path = copy.path;
    const QList<QByteArray>& taken = copy.taken;

    // Many connections that never say anything.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(path);
    }
    // All are let go: the ones over the limit at once, the others after the time-out.
    EXPECT_TRUE(waitFor(
        [&] {
            // One socket still connected or connecting keeps the wait going.
            for (const auto& socket : idle)
                if (socket->state() != QLocalSocket::UnconnectedState) return false;
            return true;
        },
        SingleInstance::lineTimeoutMs + 8000));

    // And it still listens.
    QLocalSocket client;
    client.connectToServer(path);
    client.write("capture\n");
    ASSERT_TRUE(waitFor([&] { return client.canReadLine(); }, 5000));
    EXPECT_EQ(client.readLine(), "ok\n");
    // The request arrives without its line ending.
    EXPECT_EQ(taken, QList<QByteArray>{"capture"});
}

TEST(SingleInstance, ALineIsTakenWholeOrNotAtAll) {
    RunningCopy copy;
    ASSERT_TRUE(copy.listening);
    // Pads the command with spaces to an exact length. The padding is not part of the request,
    // which is still taken as "capture".
    const auto padded = [](qsizetype length) {
        return QByteArray("capture").leftJustified(length, ' ');
    };
    // The limit doesn't count the line ending: the first case sends maxLineBytes + 1 bytes in all
    // and is accepted.
    const struct {
        const char* what;
        QByteArray bytes;
        bool taken;
    } cases[] = {
        {"the longest line", padded(SingleInstance::maxLineBytes) + '\n', true},
        {"one byte longer", padded(SingleInstance::maxLineBytes + 1) + '\n', false},
        {"longer and never ended", padded(SingleInstance::maxLineBytes + 1), false},
    };
    for (const auto& c : cases) {
        copy.taken.clear();
        QLocalSocket client;
        client.connectToServer(copy.path);
        client.write(c.bytes);
        ASSERT_TRUE(waitFor(
            [&] {
                // An accepted line ends the wait with an answer, a refused one with a
                // disconnection, after which readLine() gives nothing.
                return client.canReadLine() || client.state() == QLocalSocket::UnconnectedState;
            },
            SingleInstance::lineTimeoutMs + 3000))
            << c.what;
        EXPECT_EQ(client.readLine(), c.taken ? "ok\n" : "") << c.what;
        EXPECT_EQ(copy.taken, c.taken ? QList<QByteArray>{"capture"} : QList<QByteArray>{})
            << c.what;
    }
}

TEST(SingleInstance, AnotherUserIsNotHeard) {
    if (::getuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
    RunningCopy copy;
    ASSERT_TRUE(copy.listening);
    const QString path = copy.path;
    const QList<QByteArray>& taken = copy.taken;
    // Open the way to the socket, which folder and file modes alone would otherwise block.
    ::chmod(QFile::encodeName(copy.runtime.dir.path()).constData(), 0711);
    ::chmod(QFile::encodeName(path).constData(), 0777);

    const QString client = QStringLiteral(TEST_CLIENT_BINARY);
    // Runs a command and returns its standard output. It polls through waitFor because
    // QProcess::waitForFinished would block this thread, where the listening copy was created.
    const auto knock = [](QStringList command) {
        QProcess process;
        // start() takes the argument list by reference, so it sees the list after the program name
        // has been removed, whichever argument is evaluated first.
        process.start(command.takeFirst(), command);
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        return process.readAllStandardOutput();
    };
    // setpriv drops user, group and extra groups before starting the client, so only the peer's
    // identity differs from the accepted call below.
    EXPECT_EQ(knock({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", client, path,
                     "capture"}),
              "");
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(knock({client, path, "capture"}), "ok\n");  // the user's own request
    EXPECT_EQ(taken, QList<QByteArray>{"capture"});
}
