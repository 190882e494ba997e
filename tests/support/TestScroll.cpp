// A window of another program showing a long page in a scroll area, for scrolling captures.
//   kelvane-test-scroll X Y WIDTH HEIGHT PAGE_HEIGHT PAGE.png
// The window is frameless at X,Y; the page (text-like lines and pictures, the same every run) is
// written whole to PAGE.png; "viewport X Y WIDTH HEIGHT" (global pixels) is printed once shown,
// and "click" for every mouse press on the page.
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
    QScrollArea area;
    area.setWindowFlags(Qt::FramelessWindowHint);
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int pageWidth = frame.width() - area.verticalScrollBar()->sizeHint().width();
    const QImage image = longPage(pageWidth, atoi(argv[5]));
    image.save(QString::fromLocal8Bit(argv[6]));
    area.setWidget(new Page(image));
    area.setGeometry(frame);
    area.show();
    QTimer::singleShot(500, &area, [&area] {
        const QRect viewport(area.viewport()->mapToGlobal(QPoint()), area.viewport()->size());
        std::printf("viewport %d %d %d %d\n", viewport.x(), viewport.y(), viewport.width(),
                    viewport.height());
        std::fflush(stdout);
    });
    return app.exec();
}
