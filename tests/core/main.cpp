#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Text is measured and drawn with real fonts, which needs a GUI application; no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
