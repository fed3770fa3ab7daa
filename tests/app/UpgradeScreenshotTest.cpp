// Screenshots of the upgrade window for the eye, taken by scripts/screenshots.sh under Xvfb.
// Without LUMAREK_SCREENSHOT_DIR the test is skipped.

#include "UpgradeTestBench.h"

#include "app/VisualStyle.h"

#include <QAction>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QToolButton>

namespace upgrade_test {
namespace {

using UpgradeScreenshots = UpgradeBenchTest;

// The whole X screen (import -window root), and the window alone as Qt renders it.
void shoot(QWidget *window, const QString &name) {
    const QString folder = qEnvironmentVariable("LUMAREK_SCREENSHOT_DIR");
    // Let every paint reach the X server first.
    waitUntil([] { return false; }, 300);
    const int status = QProcess::execute(
        QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), folder + "/" + name + ".png"});
    EXPECT_EQ(status, 0) << "import -window root failed for " << name.toStdString();
    EXPECT_TRUE(window->grab().save(folder + "/" + name + "-grab.png"));
}

// The ten images of the tool bar's image list side by side, four times their size.
void saveImageList(const QList<QPixmap> &images, const QString &name) {
    const int size = 16 * 4;
    QPixmap sheet(size * int(images.size()) + 4 * int(images.size() + 1), size + 8);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < images.size(); ++i)
        painter.drawPixmap(4 + i * (size + 4), 4, size, size, images[i]);
    painter.end();
    EXPECT_TRUE(sheet.save(qEnvironmentVariable("LUMAREK_SCREENSHOT_DIR") + "/" + name + ".png"));
}

TEST_F(UpgradeScreenshots, AfterVerifyPassedAfterDeviceInfoAndDuringAVerify) {
    if (qEnvironmentVariableIsEmpty("LUMAREK_SCREENSHOT_DIR"))
        GTEST_SKIP() << "set LUMAREK_SCREENSHOT_DIR (scripts/screenshots.sh) to take them";
    // The program's own look, as the user sees it.
    QString styleError;
    ASSERT_TRUE(applyVisualStyle(*qApp, &styleError)) << styleError.toStdString();
    prompts.files << hexFile(QStringLiteral("sample-firmware-2.0.hex"), firmwareImage(2, 0));
    bool done = false;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            story.when(
                QStringLiteral("imported"),
                [&] { return consoleHas("Hex File imported successfully."); },
                [&] { upgrade()->tbtnProgram->click(); });
            story.when(
                QStringLiteral("verified"),
                [&] { return consoleHas("Verify passed!") && !upgrade()->isBusy(); },
                [&] {
                    shoot(upgrade(), QStringLiteral("upgrade-verify-passed"));
                    upgrade()->menuGetdeviceInfo->trigger();
                });
            story.when(
                QStringLiteral("device info shown"),
                [&] { return consoleHas(" ") && !upgrade()->isBusy(); },
                [&] {
                    shoot(upgrade(), QStringLiteral("upgrade-device-info"));
                    saveImageList(upgrade()->ImageList1, QStringLiteral("upgrade-image-list"));
                    // Slow enough that the verify is still running while its picture is taken.
                    bench->setReportIntervalMs(20);
                    upgrade()->tbtnVerify->click();
                });
            story.when(
                QStringLiteral("verifying"),
                [&] {
                    return upgrade()->progressUpgrade->format().startsWith("Verifying: ") &&
                           upgrade()->progressUpgrade->value() > 100;
                },
                [&] {
                    shoot(upgrade(), QStringLiteral("upgrade-verifying"));
                    done = true;
                });
        },
        [&] { return done; }));
}

} // namespace
} // namespace upgrade_test
