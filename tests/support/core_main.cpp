#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test program runs an event loop owner: the waits of the program sleep in it.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
