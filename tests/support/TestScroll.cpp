// A window of another program showing a long page in a scroll area, for scrolling captures.
//   kelvane-test-scroll X Y WIDTH HEIGHT PAGE_HEIGHT PAGE.png [fullscreen]
// The window is frameless at X,Y; the page (text-like lines and pictures, the same every run) is
// written whole to PAGE.png; "viewport X Y WIDTH HEIGHT" (global pixels) is printed once shown,
// and "click" for every mouse press on the page. With "fullscreen" (for Wayland, where a program
// cannot place its windows) the scroll area is at X,Y of a grey full-screen window of the first
// screen. With "--text FILE" in place of PAGE_HEIGHT PAGE.png, the page is a plain-text view of
// FILE, as a text editor shows it.
#include "LongPage.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

class Page : public QWidget {
public:
    explicit Page(QImage image) : image_(std::move(image)) { setFixedSize(image_.size()); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
    void mousePressEvent(QMouseEvent*) override {
        std::printf("click\n");
        std::fflush(stdout);
    }

private:
    QImage image_;
};

// Shows `window` and, once it is drawn, where `viewport` is; runs the application.
int showAndSay(QWidget& window, QWidget& viewport, bool fullScreen) {
    if (fullScreen)
        window.showFullScreen();
    else
        window.show();
    QTimer::singleShot(500, &window, [&viewport, fullScreen] {
        const QRect shown(fullScreen ? viewport.mapTo(viewport.window(), QPoint())
                                     : viewport.mapToGlobal(QPoint()),
                          viewport.size());
        std::printf("viewport %d %d %d %d\n", shown.x(), shown.y(), shown.width(), shown.height());
        std::fflush(stdout);
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(
            stderr,
            "usage: %s X Y WIDTH HEIGHT (PAGE_HEIGHT PAGE.png | --text FILE) [fullscreen]\n",
            argv[0]);
        return 2;
    }
    const QRect frame(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    const bool fullScreen = argc > 7 && qstrcmp(argv[7], "fullscreen") == 0;
    QWidget host;
    host.setWindowFlags(Qt::FramelessWindowHint);
    host.setStyleSheet(QStringLiteral("background: #808080"));
    QScrollArea area(fullScreen ? &host : nullptr);
    area.setWindowFlags(fullScreen ? Qt::Widget : Qt::FramelessWindowHint);
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int pageWidth = frame.width() - area.verticalScrollBar()->sizeHint().width();
    if (qstrcmp(argv[5], "--text") == 0) {
        QFile file(QString::fromLocal8Bit(argv[6]));
        if (!file.open(QIODevice::ReadOnly)) return 2;
        const auto text = std::make_unique<QPlainTextEdit>(QString::fromUtf8(file.readAll()));
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setStyleSheet(QStringLiteral("background: white; color: black"));
        text->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11));
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (fullScreen) text->setParent(&host);  // which it leaves as it goes, before the host
        text->setGeometry(frame);
        text->setWindowFlags(fullScreen ? Qt::Widget : Qt::FramelessWindowHint);
        return showAndSay(fullScreen ? static_cast<QWidget&>(host) : *text, *text->viewport(),
                          fullScreen);
    }
    const QImage image = longPage(pageWidth, atoi(argv[5]));
    image.save(QString::fromLocal8Bit(argv[6]));
    area.setWidget(new Page(image));
    area.setGeometry(frame);
    return showAndSay(fullScreen ? static_cast<QWidget&>(host) : area, *area.viewport(),
                      fullScreen);
}
