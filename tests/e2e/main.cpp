#include <QCoreApplication>

#include <gtest/gtest.h>

// Each test makes the Qt application it needs: a plain one to drive processes, or a GUI one on
// the test's own X server.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
