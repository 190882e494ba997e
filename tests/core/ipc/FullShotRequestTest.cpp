#include "core/ipc/FullShotRequest.h"

#include <gtest/gtest.h>

// What a later start sends the running copy, and what comes back: any path survives the trip,
// and anything else is refused.
TEST(FullShotRequest, RequestsAndAnswersSurviveTheTripAndNothingElseIsRead) {
    using Request = FullShotRequest;
    for (const Request& request :
         {Request{}, Request{.screen = 2}, Request{.output = "/tmp/a b.png"},
          Request{.area = QRect(-100, 20, 640, 1)}, Request{.output = "/tmp/w.png", .window = true},
          Request{.screen = 0,
          .output = QString::fromUtf8("/home/ä/shot\nwith a line break and spaces .jpg")}}) {
        const QByteArray line = request.encode();
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_EQ(FullShotRequest::decode(line), request) << line.toStdString();
    }
    for (const QByteArray& bad :
         {QByteArray("full"), QByteArray("full all"), QByteArray("full -1 clipboard"),
          QByteArray("full 01 clipboard"), QByteArray("full 2147483648 clipboard"),
          QByteArray("full +1 clipboard"), QByteArray("full all clipboard extra"),
          QByteArray("full all file:"), QByteArray("full all file:cmVsYXRpdmUucG5n"),  // relative
          QByteArray("full all file:!!!"), QByteArray("full all file:/w"), QByteArray("capture"),
          // An area needs four numbers, written one way, and a size.
          QByteArray("full area:1,2,3 clipboard"), QByteArray("full area:1,2,3,4,5 clipboard"),
          QByteArray("full area:1,2,0,4 clipboard"), QByteArray("full area:1,2,3,-4 clipboard"),
          QByteArray("full area:01,2,3,4 clipboard"), QByteArray("full area:-0,2,3,4 clipboard"),
          QByteArray("full area:1,,3,4 clipboard"), QByteArray("full area:1,2,3,4, clipboard"),
          QByteArray("full area: 1,2,3,4 clipboard"), QByteArray("full area:1,2,65537,4 clipboard"),
          QByteArray("full area:16777217,2,3,4 clipboard"), QByteArray("full windows clipboard"),
          "full all file:" + QByteArray(9000, 'A')})
        EXPECT_FALSE(FullShotRequest::decode(bad)) << bad.toStdString();

    const auto back = [](const Result<QString>& outcome) {
        return FullShotRequest::readAnswer(FullShotRequest::answer(outcome));
    };
    EXPECT_EQ(back(QStringLiteral("/tmp/x y.png"))->value(), "/tmp/x y.png");
    EXPECT_EQ(back(QString())->value(), QString());
    EXPECT_EQ(back(Failure{"there is no screen 3\nreally"})->failure().message,
              "there is no screen 3 really");
    // A sentence longer than a line is cut between its characters.
    const QByteArray cut = FullShotRequest::answer(Failure{QString(5000, QChar(0xe4))});
    EXPECT_LE(cut.size(), FullShotRequest::maxLine);
    const QString read = FullShotRequest::readAnswer(cut)->failure().message;
    EXPECT_EQ(read, QString(read.size(), QChar(0xe4)));
    EXPECT_GT(read.size(), 4000);
    // A copy too old to know the request answers "ok" on receipt: not an answer.
    EXPECT_FALSE(FullShotRequest::readAnswer("ok"));
    EXPECT_FALSE(FullShotRequest::readAnswer("ok file:"));
    EXPECT_FALSE(FullShotRequest::readAnswer("nonsense"));
}
