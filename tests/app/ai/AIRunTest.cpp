// AI edits and videos against a relay on 127.0.0.1.
#include "app/ai/AIRunWindow.h"
#include "app/ai/SuggestionGrid.h"
#include "core/ai/AICatalog.h"

#include "RelayServer.h"
#include "Wait.h"
#include "app/base/Settings.h"
#include "app/base/VideoFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Encodes a picture of one colour in memory, so that its size and colour later tell which picture
// a run was given.
QByteArray png(QColor color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small PNG whose header announces `size`, far more pixels than it carries.
QByteArray announcing(QSize size) {
    QByteArray bytes = png(Qt::red, QSize(1, 1));
    const auto putBigEndian = [&](qsizetype at, quint32 value) {
        // The highest byte goes first: 60000 is 0xEA60 and is written as 00 00 EA 60.
        for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
    };
    // Eight bytes of signature, four of chunk length and four of chunk type come first, which puts
    // the width at 16 and the height at 20.
    putBigEndian(16, quint32(size.width()));
    putBigEndian(20, quint32(size.height()));
    // The header chunk's CRC-32, over its type and data.
    quint32 crc = 0xffffffff;
    // Bytes 12 to 28 are the chunk's type (4) and its data (13), and the checksum follows at 29.
    // It has to match the new size, or a decoder could turn the file down for its checksum and the
    // size would go untested.
    for (qsizetype i = 12; i < 29; ++i) {
        crc ^= uchar(bytes[i]);
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    putBigEndian(29, ~crc);
    return bytes;
}

QImage decodedDataURI(const QString& uri) {
    // Decodes what follows the first comma. Without a comma indexOf gives -1, and the whole string
    // is taken as base64.
    return QImage::fromData(QByteArray::fromBase64(uri.mid(uri.indexOf(u',') + 1).toLatin1()));
}

// A run against the test relay with a key, its videos going to a Videos folder of its own.
class AIRunTest : public ::testing::Test {
protected:
    RelayServer relay;
    QTemporaryDir home;
    // Read while the fixture is being built, before SetUp() puts another value in the variable.
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override {
        // The user's Videos folder, as the desktop names it.
        const QString config = home.filePath("config");
        QDir().mkpath(config);
        QFile dirs(config + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_VIDEOS_DIR=\"" + home.filePath("Films").toUtf8() + "\"\n");
        dirs.close();
        // Qt looks up user-dirs.dirs under this folder, so from here on the Videos folder is Films
        // inside the temporary home and the user's own stays untouched.
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        // Tests that start several jobs rely on this one reply answering each of them.
        relay.script["/v1/generate"] = {RelayServer::json(200, R"({"job_id":"j1"})")};
    }
    // A variable that was unset comes back empty, which the XDG rules treat as unset.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfig); }

    // Builds a run whose key callback answers at once, so no key has to be stored. Without a
    // picture it takes a white one of 3200 × 2000, large enough that the run has to shrink what it
    // sends.
    std::unique_ptr<AIRun> make(AIRun::Kind kind, QImage image = {}, qreal scale = 2) {
        if (image.isNull()) {
            image = QImage(3200, 2000, QImage::Format_RGB32);
            image.fill(Qt::white);
        }
        auto run = std::make_unique<AIRun>(
            kind, image, scale,
            [](QObject*, std::function<void(std::optional<QString>)> done) { done("zk-run"); },
            ZentrikClient(relay.base()));
        // Pauses shrink to a hundredth: the two seconds between polls become 20 ms.
        run->client().pauseScale = 0.01;
        return run;
    }
    // Scripts a job that succeeds with `address`, which the relay itself serves.
    void succeedWith(const QString& output) {
        // The text is pasted into the JSON as it is, so it must not contain quotes or backslashes.
        relay.script["/v1/prediction-status"] = {RelayServer::json(
            200, QStringLiteral(R"({"status":"succeeded","output":"%1"})").arg(output).toUtf8())};
    }
    QJsonObject input(int n) const {
        return RelayServer::body(relay.to("/v1/generate").value(n)).value("input").toObject();
    }
    // Holds before a job starts as well as after it ends, so a wait on it belongs after run().
    static bool settled(const AIRun& run) { return !run.running(); }
};

}  // namespace

TEST_F(AIRunTest, EditsAccumulateFromTheLatestResult) {
    // The phase text checked below names the model, so the model is fixed here. It is reset at the
    // end because settings outlast the test.
    Settings::set(Settings::AiEditModel, QStringLiteral("google/nano-banana"));
    auto run = make(AIRun::Kind::edit);
    std::vector<QString> phases;
    // Connected before the first run, so that phases.front() really is the first text shown.
    QObject::connect(run.get(), &AIRun::changed, [&] {
        if (auto* r = std::get_if<AIRun::Running>(&run->phase())) phases.push_back(r->text);
    });
    run->run();  // no prompt: an edit needs one
    EXPECT_TRUE(std::holds_alternative<AIRun::Prompt>(run->phase()));

    succeedWith(relay.http.url("/results/red.png"));
    relay.script["/results/red.png"] = {HttpTestServer::response(200, png(Qt::red, {800, 500}))};
    run->setPrompt("  make it red ");
    run->run();
    ASSERT_TRUE(waitFor([&] { return settled(*run); }));
    ASSERT_TRUE(std::holds_alternative<AIRun::Edited>(run->phase()));
    EXPECT_EQ(run->source().size(), QSize(800, 500));
    QJsonObject first = input(0);
    EXPECT_EQ(first.value("prompt"), "make it red");
    const QImage sent = decodedDataURI(first.value("image_input").toArray().first().toString());
    EXPECT_EQ(sent.size(), QSize(1600, 1000));  // a 3200 × 2000 screenshot, at most 1600 wide
    EXPECT_EQ(phases.front(), "Sending…");
    EXPECT_EQ(phases[1], "Sending to Nano Banana…");
    EXPECT_EQ(phases.back(), "Downloading the result…");

    // The second edit starts from the red result, while the window shows the screenshot.
    relay.script["/results/red.png"] = {HttpTestServer::response(200, png(Qt::blue, {800, 500}))};
    // The address now serves blue, so a red picture in the second request can only be the first
    // run's result.
    run->setPrompt("now blue");
    run->run();
    EXPECT_EQ(run->original().size(), QSize(3200, 2000));
    ASSERT_TRUE(waitFor([&] { return settled(*run); }));
    const QImage second =
        decodedDataURI(input(1).value("image_input").toArray().first().toString());
    EXPECT_EQ(second.size(), QSize(800, 500));
    // White would pass this check too; it is the size above that rules out the screenshot.
    EXPECT_GT(qRed(second.pixel(400, 250)), 200);
    EXPECT_EQ(qBlue(std::get<AIRun::Edited>(run->phase()).image.pixel(10, 10)), 255);
    Settings::set(Settings::AiEditModel, QString());
}

TEST_F(AIRunTest, FailuresSaySoAndLeaveThePromptToTryAgain) {
    auto run = make(AIRun::Kind::edit);
    run->setPrompt("x");
    struct Case {
        QByteArray status;  // the poll's reply
        QByteArray result;  // what the result address serves
        QString sentence;
    };
    // Bytes that are no picture and a header announcing 60000 × 60000 pixels, about 14 GB at four
    // bytes each, must end in the same sentence. An error from the job itself is shown word for
    // word.
    const QList<Case> cases{
        {R"({"status":"succeeded","output":"RESULT"})", "<html>not a picture</html>",
         "The model's picture couldn't be read."},
        {R"({"status":"succeeded","output":"RESULT"})", announcing(QSize(60000, 60000)),
         "The model's picture couldn't be read."},
        {R"({"status":"failed","error":"Prompt rejected"})", {}, "Prompt rejected"},
    };
    for (const Case& c : cases) {
        // The relay's address is known only at run time, so the cases carry a placeholder that is
        // filled in here.
        relay.script["/v1/prediction-status"] = {RelayServer::json(
            200, QByteArray(c.status).replace("RESULT", relay.http.url("/r.png").toUtf8()))};
        relay.script["/r.png"] = {HttpTestServer::response(200, c.result)};
        // The same run is used for each case without setting the prompt again, so from the second
        // case on it starts out of a failure with the prompt it kept.
        run->run();
        ASSERT_TRUE(waitFor([&] { return settled(*run); }));
        ASSERT_TRUE(std::holds_alternative<AIRun::Failed>(run->phase()));
        EXPECT_EQ(std::get<AIRun::Failed>(run->phase()).text, c.sentence);
    }
    // This time the job is refused when it is submitted, before there is anything to poll.
    relay.script["/v1/generate"] = {RelayServer::json(402, R"({"error":"no money"})")};
    run->run();
    ASSERT_TRUE(waitFor([&] { return settled(*run); }));
    EXPECT_TRUE(
        std::get<AIRun::Failed>(run->phase()).text.startsWith("Your Zentrik balance is empty."));
}

TEST_F(AIRunTest, VideosTakeTheDefaultPromptTheirDurationAndAFileOfTheirOwn) {
    Settings::set(Settings::AiVideoDuration, 7);
    auto run = make(AIRun::Kind::video);
    succeedWith(relay.http.url("/out/clip.webm?signature=abc"));
    // Scripted by path alone, without the query of the address above. The query must not end up in
    // the file's extension either.
    relay.script["/out/clip.webm"] = {HttpTestServer::response(200, "WEBM-BYTES")};
    run->run();  // an empty prompt is fine for a video
    ASSERT_TRUE(waitFor([&] { return settled(*run); }));
    ASSERT_TRUE(std::holds_alternative<AIRun::Video>(run->phase()));
    const QString path = std::get<AIRun::Video>(run->phase()).path;
    EXPECT_TRUE(path.startsWith(home.filePath("Films/Kelvane/Kelvane "))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".webm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "WEBM-BYTES");
    // The file is offered twice: as a URL, and in the form GNOME's file manager reads, whose first
    // line says to copy and not to cut.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_EQ(copied->urls().size(), 1);
    EXPECT_EQ(copied->urls().first().toLocalFile(), path);
    EXPECT_EQ(copied->data("x-special/gnome-copied-files"),
              "copy\n" + QUrl::fromLocalFile(path).toEncoded());
    const QJsonObject sent = input(0);
    EXPECT_EQ(sent.value("prompt"), AICatalog::defaultVideoPrompt);
    // The setting is fitted to the model and not passed on as it is: 7 goes out as 5 here, and 12
    // as 10 for the next model.
    EXPECT_EQ(sent.value("duration"), 5);
    // The 3200 × 2000 picture scaled by 0.4, smaller than the 1600 × 1000 an edit sends.
    EXPECT_EQ(decodedDataURI(sent.value("image").toString()).size(), QSize(1280, 800));

    // Another video in the same second gets a name of its own; a data URI is an mp4.
    Settings::set(Settings::AiVideoDuration, 12);
    Settings::set(Settings::AiVideoModel, QStringLiteral("kwaivgi/kling-v2.1"));
    succeedWith("data:video/mp4;base64,TVA0");
    auto second = make(AIRun::Kind::video);
    second->run();
    ASSERT_TRUE(waitFor([&] { return settled(*second); }));
    EXPECT_TRUE(std::get<AIRun::Video>(second->phase()).path.endsWith(".mp4"));
    EXPECT_EQ(input(1).value("duration"), 10);
    // The name of the picture's field depends on the model: this one gets start_image where the
    // first got image.
    EXPECT_TRUE(input(1).contains("start_image"));
    Settings::set(Settings::AiVideoModel, QStringLiteral("wan-video/wan-2.2-i2v-fast"));
    auto third = make(AIRun::Kind::video);
    third->run();
    ASSERT_TRUE(waitFor([&] { return settled(*third); }));
    // The setting is still 12, yet this model is sent no duration at all.
    EXPECT_FALSE(input(2).contains("duration"));
    Settings::set(Settings::AiVideoModel, QString());
    Settings::set(Settings::AiVideoDuration, 0);
}

TEST_F(AIRunTest, VideoNamesNeverCollide) {
    const QString folder = home.filePath("names");
    QDir().mkpath(folder);
    const QDateTime now(QDate(2026, 12, 16), QTime(14, 5, 9));
    QStringList names;
    // All three calls get the same moment and the test makes no file itself, so each call has to
    // claim its name for the next one to move on to 2 and 3.
    for (int i = 0; i < 3; ++i)
        names << QFileInfo(VideoFiles::reserve(folder, now, "mp4")).fileName();
    EXPECT_EQ(names, (QStringList{"Kelvane 2026-12-16 at 14.05.09.mp4",
                                  "Kelvane 2026-12-16 at 14.05.09 2.mp4",
                                  "Kelvane 2026-12-16 at 14.05.09 3.mp4"}));
    struct Case {
        QString address, extension;
    };
    // A short extension of letters and digits is kept, capitals included. A missing one, a long
    // one, one with a dash and a data URI all give mp4, even when the URI says webm.
    for (const Case& c :
         {Case{"https://x.test/a/clip.webm", "webm"}, Case{"https://x.test/a/clip.MOV?x=1", "MOV"},
          Case{"https://x.test/a/clip", "mp4"}, Case{"https://x.test/a/clip.verylong", "mp4"},
          Case{"https://x.test/a/clip.m-4", "mp4"}, Case{"data:video/webm;base64,AAAA", "mp4"}})
        EXPECT_EQ(AIRun::videoExtension(c.address), c.extension) << c.address.toStdString();
}

TEST_F(AIRunTest, CancelReturnsToThePromptWithinAPause) {
    relay.script["/v1/prediction-status"] = {RelayServer::json(200, R"({"status":"processing"})")};
    auto run = make(AIRun::Kind::edit);
    // Full pace, so that the cancel falls into the wait between two polls.
    run->client().pauseScale = 1;  // two seconds until the next poll
    run->setPrompt("slow");
    run->run();
    ASSERT_TRUE(waitFor([&] {
        auto* r = std::get_if<AIRun::Running>(&run->phase());
        return r && r->text == "Generating…";
    }));
    run->cancel();
    EXPECT_TRUE(std::holds_alternative<AIRun::Prompt>(run->phase()));
    EXPECT_EQ(run->prompt(), "slow");
    // This wait is meant to run out. Its 2500 ms outlast the two-second pause, so a poll that the
    // cancel failed to stop would show up as a second request.
    EXPECT_FALSE(waitFor([&] { return relay.to("/v1/prediction-status").size() > 1; }, 2500));
}

TEST_F(AIRunTest, AVideoGoesOnAfterItsWindowCloses) {
    // The first reply keeps the job going while the window closes, and the second ends it.
    relay.script["/v1/prediction-status"] = {
        RelayServer::json(200, R"({"status":"processing"})"),
        RelayServer::json(200, QStringLiteral(R"({"status":"succeeded","output":"%1"})")
                                   .arg(relay.http.url("/v.mp4"))
                                   .toUtf8())};
    relay.script["/v.mp4"] = {HttpTestServer::response(200, "MP4")};
    auto view = std::make_unique<AIRunView>(make(AIRun::Kind::video), Handoff{});
    // A QPointer turns null when its object is deleted, which lets the last check see the run go;
    // a plain pointer would be left dangling.
    QPointer<AIRun> run = &view->run();
    QString saved;
    // The path is copied out the moment the phase changes, because the run may be gone by the time
    // the wait looks.
    QObject::connect(run.data(), &AIRun::changed, [&] {
        if (auto* video = std::get_if<AIRun::Video>(&run->phase())) saved = video->path;
    });
    QTest::mouseClick(&view->goButton(), Qt::LeftButton);
    // Closing waits for the first poll, so the job is surely under way by then.
    ASSERT_TRUE(waitFor([&] { return relay.to("/v1/prediction-status").size() == 1; }));
    view.reset();  // the window closes while the relay works
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls().value(0).toLocalFile(), saved);
    EXPECT_TRUE(waitFor([&] { return run.isNull(); }));  // and then it goes
}

TEST_F(AIRunTest, TheWindowFollowsThePhase) {
    succeedWith(relay.http.url("/e.png"));
    relay.script["/e.png"] = {HttpTestServer::response(200, png(Qt::green, {300, 200}))};
    QList<std::pair<QImage, qreal>> pinned;
    Handoff handoff;
    // Stands in for the pinning and records what it is given; the references stay valid because
    // the list outlives the view.
    handoff.pin = [&](const QImage& image, qreal scale) { pinned.append({image, scale}); };
    AIRunView view(make(AIRun::Kind::edit, {}, 2), handoff);
    view.resize(620, 640);
    view.show();
    // An edit needs a prompt, so the button stays off until something is typed.
    EXPECT_FALSE(view.goButton().isEnabled());
    EXPECT_TRUE(view.resultRow().isHidden());
    QTest::keyClicks(&view.field(), "greener");
    EXPECT_TRUE(view.goButton().isEnabled());
    QTest::keyClick(&view.field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return settled(view.run()); }));
    EXPECT_FALSE(view.resultRow().isHidden());
    EXPECT_EQ(view.picture().image().size(), QSize(300, 200));
    QPushButton* pin = nullptr;
    for (auto* button : view.resultRow().findChildren<QPushButton*>())
        if (button->text() == "Pin") pin = button;
    ASSERT_TRUE(pin);
    QTest::mouseClick(pin, Qt::LeftButton);
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned[0].first.size(), QSize(300, 200));
    // The result keeps the screenshot's scale of 2, although its size in pixels is quite
    // different.
    EXPECT_EQ(pinned[0].second, 2);
}

TEST(AIRunWindow, WithoutAKeyThePictureWaitsForTheKey) {
    for (const auto kind : {AIRun::Kind::edit, AIRun::Kind::video}) {
        QStringList asked;
        std::function<void()> keySaved;
        Handoff handoff;
        // Plays the user's side of adding a key: it notes the request and keeps the callback, but
        // stores no key, so calling it later reports a key that is still not there.
        handoff.addKey = [&](const QString& why, std::function<void()> then) {
            asked << why;
            keySaved = std::move(then);
        };
        AIRunView::open(kind, QImage(40, 30, QImage::Format_RGB32), 1, handoff);
        ASSERT_TRUE(waitFor([&] { return !asked.isEmpty(); }));
        EXPECT_EQ(asked, QStringList{"Add your Zentrik API key to use AI"});
        // Still no key: asked again, with the picture still waiting.
        keySaved();
        ASSERT_TRUE(waitFor([&] { return asked.size() == 2; }));
    }
}

// Suggestions take as many columns of at least 170 points as the width holds, and more rows.
TEST(SuggestionGrid, ColumnsFollowTheWidth) {
    // 100 is narrower than a single column and still gives one. 1200 holds six columns, but four
    // suggestions fill only four.
    const struct {
        int width, count, columns;
    } cases[] = {
        {584, 6, 3}, {472, 6, 2}, {170, 6, 1}, {100, 6, 1}, {1200, 6, 6}, {1200, 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuggestionGrid::columnsFor(c.width, c.count), c.columns) << c.width;

    QString chosen;
    SuggestionGrid grid({"Remove the background", "Make it a sketch", "Brighten it"},
                        [&](const QString& text) { chosen = text; });
    grid.show();
    // Two columns take 340 of the 360, so the third suggestion has to start a second row.
    grid.resize(360, grid.heightForWidth(360));  // two columns: two rows
    // Lets pending layout events through before the buttons' positions are read.
    QCoreApplication::processEvents();
    const QList<QPushButton*>& buttons = grid.buttons();
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_GT(buttons[2]->y(), buttons[0]->y());
    EXPECT_GE(buttons[0]->width(), SuggestionGrid::narrowest);
    EXPECT_EQ(grid.heightForWidth(360), 2 * buttons[0]->height() + SuggestionGrid::spacing);
    EXPECT_EQ(grid.heightForWidth(600), buttons[0]->height());  // three columns: one row
    buttons[2]->click();
    EXPECT_EQ(chosen, "Brighten it");
}
