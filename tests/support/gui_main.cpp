#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each test process runs in a folder of its own: the main window writes its log and data
// files into the current directory, and tests run in parallel. The folder outlives the
// application, which may still read its font configuration as it ends: fontconfig resolves
// that configuration's relative names against the current directory and cannot load it from
// a directory that is gone.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir workDir;
    QApplication app(argc, argv);
    if (workDir.isValid())
        QDir::setCurrent(workDir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
