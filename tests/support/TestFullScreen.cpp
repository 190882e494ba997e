// A full-screen window of one colour with a 100 × 100 square of another at its top-left corner,
// for the Wayland tests (where a client cannot place a window itself). Prints "exposed WxH" once
// it has drawn. Runs until killed.
//   kelvane-test-fullscreen #RRGGBB #RRGGBB
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

namespace {

class Window : public QRasterWindow {
public:
    QColor fill, mark;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), fill);
        p.fillRect(QRect(0, 0, 100, 100), mark);
        if (said_) return;
        said_ = true;
        std::printf("exposed %dx%d\n", width(), height());
        std::fflush(stdout);
    }

private:
    bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Window window;
    window.fill = QColor(argc > 1 ? argv[1] : "#00c000");
    window.mark = QColor(argc > 2 ? argv[2] : "#0000ff");
    window.showFullScreen();
    return app.exec();
}
