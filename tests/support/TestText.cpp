// A window of known text for the tests: dark lines on white in a plain sans face, placed in
// device pixels. Prints "ready" once it is on screen; runs until killed.
//   kelvane-test-text X Y WIDTH HEIGHT "first line" ["second line" …]

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class TextWindow : public QWidget {
public:
    explicit TextWindow(QStringList lines) : lines_(std::move(lines)) {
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
        if (!ready_) {
            ready_ = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }

private:
    QStringList lines_;
    bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 6) {
        std::fprintf(stderr, "usage: kelvane-test-text X Y WIDTH HEIGHT LINE...\n");
        return 2;
    }
    TextWindow window(arguments.mid(5));
    window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(),
                       arguments[4].toInt());
    window.show();
    return app.exec();
}
