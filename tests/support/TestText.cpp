// A window of known text for the tests: dark lines on white in a plain sans face, placed in
// device pixels, and with --picture a photo below them. Prints "ready" once it is on screen;
// runs until killed.
//   kelvane-test-text X Y WIDTH HEIGHT [--picture FILE] "first line" ["second line" …]

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class TextWindow : public QWidget {
public:
    TextWindow(QStringList lines, QImage picture)
        : lines_(std::move(lines)), picture_(std::move(picture)) {
        setWindowFlags(Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(32);
        p.setFont(font);
        p.setPen(QColor(20, 20, 20));
        for (int i = 0; i < lines_.size(); ++i) p.drawText(QPointF(30, 60 + 56 * i), lines_[i]);
        p.drawImage(QPoint(30, 60 + 56 * int(lines_.size())), picture_);
        if (!ready_) {
            ready_ = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }

private:
    QStringList lines_;
    QImage picture_;
    bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QImage picture;
    if (arguments.size() > 6 && arguments[5] == u"--picture") {
        picture.load(arguments[6]);
        arguments.remove(5, 2);
    }
    if (arguments.size() < 6) {
        std::fprintf(stderr,
                     "usage: kelvane-test-text X Y WIDTH HEIGHT [--picture FILE] LINE...\n");
        return 2;
    }
    TextWindow window(arguments.mid(5), picture);
    window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(),
                       arguments[4].toInt());
    window.show();
    return app.exec();
}
