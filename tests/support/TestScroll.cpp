// A window of another program showing a long page in a scroll area, for scrolling captures.
//   kelvane-test-scroll X Y WIDTH HEIGHT PAGE_HEIGHT PAGE.png [fullscreen]
// The window is frameless at X,Y; the page (text-like lines and pictures, the same every run) is
// written whole to PAGE.png; "viewport X Y WIDTH HEIGHT" (global pixels) is printed once shown,
// and "click" for every mouse press on the page. With "fullscreen" (for Wayland, where a program
// cannot place its windows) the scroll area is at X,Y of a grey full-screen window of the first
// screen.
#include "LongPage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT PAGE_HEIGHT PAGE.png\n", argv[0]);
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
    const QImage image = longPage(pageWidth, atoi(argv[5]));
    image.save(QString::fromLocal8Bit(argv[6]));
    area.setWidget(new Page(image));
    area.setGeometry(frame);
    if (fullScreen)
        host.showFullScreen();
    else
        area.show();
    QTimer::singleShot(500, &area, [&area, fullScreen] {
        const QRect viewport(fullScreen ? area.viewport()->mapTo(area.window(), QPoint())
                                        : area.viewport()->mapToGlobal(QPoint()),
                             area.viewport()->size());
        std::printf("viewport %d %d %d %d\n", viewport.x(), viewport.y(), viewport.width(),
                    viewport.height());
        std::fflush(stdout);
    });
    return app.exec();
}
