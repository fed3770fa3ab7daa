// Desktop notifications as a notification service on the session bus receives them: a
// private bus with the test listener on org.freedesktop.Notifications stands in for the
// desktop's.

#include "MainHarness.h"

#include "app/DesktopNotifier.h"
#include "app/LedIndicator.h"
#include "app/OnOffSwitch.h"
#include "sim/VirtualBoard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace main_test;

namespace {

// Well-known bus name that the listener must own before a test starts; SetUp checks this on the
// private bus.
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");

QString systemPython() {
    // Debian's python3-dbus belongs to Debian's interpreter, not to one earlier on the PATH.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Why the bus and its listener cannot run here; empty when they can.
QString missingPackages() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is missing (Debian package dbus)");
    // The imports run in a child interpreter because only Python can tell whether its modules
    // load; a failed import ends it with a non-zero exit code. An interpreter that cannot start,
    // or hangs past 10 s, makes waitForFinished return false, and the exit code is then not looked
    // at.
    QProcess probe;
    probe.start(systemPython(),
                {QStringLiteral("-c"), QStringLiteral("import dbus, dbus.mainloop.glib, gi")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return QStringLiteral("python3-dbus or python3-gi is missing");
    return {};
}

// Gives each test its own bus daemon, listener and record file, so notifications of one test
// cannot be counted in another. The listener writes to m_record and the tests read that file back
// through received().
class NotificationTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const QString missing = missingPackages();
        if (!missing.isEmpty()) {
            // With this variable set, a missing package fails the test instead of skipping it, so
            // a machine meant to run these tests cannot pass without them.
            if (qEnvironmentVariableIsSet("LUMAREK_ATSPI_REQUIRED"))
                FAIL() << "desktop bus tests are required here, but " << missing.toStdString();
            // Both this skip and the FAIL above leave SetUp early, but GoogleTest still calls
            // TearDown, which therefore has to cope with processes that never started and a null
            // m_bus.
            GTEST_SKIP() << "desktop notification tests skipped: " << missing.toStdString();
        }
        writeIni(boardIni());
        ASSERT_TRUE(m_dir.isValid());
        m_record = m_dir.filePath(QStringLiteral("notifications.jsonl"));

        // --nofork keeps the daemon as this very child process, so that killing m_daemon ends the
        // bus. --print-address=1 writes the address to standard output, where the next lines read
        // it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000));
        const QString address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
        // The connection is registered in Qt under this name; TearDown has to pass the same name
        // to disconnect it.
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("notification-test")));
        ASSERT_TRUE(m_bus->isConnected());

        // Python errors go straight to the test's own error output, while standard output stays
        // readable here for the listener's start signal.
        m_listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_listener.start(systemPython(), {QStringLiteral(LUMAREK_SOURCE_DIR
                                                         "/tests/support/notification_listener.py"),
                                          address, m_record});
        // The first output of the listener marks it as started. The name is checked after that, so
        // no test can send a notification before somebody owns the service.
        ASSERT_TRUE(m_listener.waitForReadyRead(10000));
        ASSERT_TRUE(m_bus->interface()->isServiceRegistered(NotificationsService));
    }

    void TearDown() override {
        // The listener goes first, while the bus it is connected to still runs. Killing a process
        // that was never started does nothing.
        for (QProcess *process : {&m_listener, &m_daemon}) {
            process->kill();
            process->waitForFinished(5000);
        }
        if (m_bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-test"));
        MainWindowTest::TearDown();
    }

    // The notifier is pointed at the private bus before any test connects the board, so what
    // follows is not sent to the desktop's own service.
    void startOnTheBus(const VirtualBoardConfig &config = quietBoard()) {
        startProgram(true, config);
        main()->notifier().setBus(*m_bus);
        recordUpgradeWindow();
    }

    // What the listener received, in order.
    QList<QJsonObject> received() const {
        // Reads the whole record again on each call, one JSON object per line. A file that cannot
        // be opened, as before the first notification, counts as nothing received.
        QList<QJsonObject> result;
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                result << QJsonDocument::fromJson(line).object();
        }
        return result;
    }

    // Returns as soon as at least count notifications are there, so callers compare the exact
    // number themselves. Between looks runFor keeps the program going; after 10 s it gives up.
    bool waitForNotifications(qsizetype count) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (received().size() >= count)
                return true;
            runFor(50);
        }
        return false;
    }

  private:
    QTemporaryDir m_dir;
    QString m_record;
    QProcess m_daemon;
    QProcess m_listener;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(NotificationTest, AChargerThatReachesDoneSaysSoWithHowLongItCharged) {
    VirtualBoardConfig config = quietBoard();
    config.chargeTimeMs = 3000;
    startOnTheBus(config);
    ASSERT_TRUE(connectBoard());

    QTest::keyClick(main()->switchChg1State, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return main()->ledChg1Done->isLit(); }));
    ASSERT_TRUE(waitForNotifications(1));

    const QList<QJsonObject> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["summary"].toString(), QStringLiteral("Charger #1: done"));
    // The measured time varies a little between runs, so any whole number of seconds matches, such
    // as "Charged for 3 s."; a text with minutes would not.
    EXPECT_TRUE(got[0]["body"].toString().contains(
        QRegularExpression(QStringLiteral("^Charged for \\d+ s\\.$"))))
        << got[0]["body"].toString().toStdString();
    EXPECT_EQ(got[0]["app_name"].toString(), QStringLiteral("Lumarek"));
    EXPECT_EQ(got[0]["hints"].toObject()["desktop-entry"].toString(),
              QStringLiteral("io.github.lumarek.Lumarek"));

    // Done stays done: no second notification for the same charge.
    runFor(3000);
    EXPECT_EQ(received().size(), 1);
}

struct UnplugCase {
    const char *what;
    bool chg1On;
    bool chg2On;
    // The user sent the board to its bootloader with F11.
    bool viaF11;
    QString body; // empty: no notification
};

// GoogleTest finds this by argument type and shows the case's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const UnplugCase &c, std::ostream *out) { *out << c.what; }

class UnplugNotificationTest : public NotificationTest,
                               public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UnplugNotificationTest, TheBoardLeavingWhileAChargerIsOnIsNotified) {
    const UnplugCase &c = GetParam();
    startOnTheBus();
    ASSERT_TRUE(connectBoard());
    main()->switchChg1State->setOn(c.chg1On);
    main()->switchChg2State->setOn(c.chg2On);
    runFor(200);

    if (c.viaF11)
        QTest::keyRelease(main(), Qt::Key_F11);
    else
        bench->unplugBoard();
    // Both ways of leaving end with the window dropping its device, so this one wait serves the
    // F11 cases and the unplugged ones.
    ASSERT_TRUE(waitFor([&] { return main()->DareRoZiHID == nullptr; }));

    // An absent notification cannot be waited for, so the program runs on for one second and the
    // record must still be empty.
    if (c.body.isEmpty()) {
        runFor(1000);
        EXPECT_TRUE(received().isEmpty());
        return;
    }
    ASSERT_TRUE(waitForNotifications(1));
    const QList<QJsonObject> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["summary"].toString(), QStringLiteral("Riva VuRA Ruvuzor unplugged"));
    EXPECT_EQ(got[0]["body"].toString(), c.body);
}

// SentToItsBootloader has the same switches as Charger1On and differs only in how the board
// leaves, yet expects no notification. The names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Unplug, UnplugNotificationTest,
    ::testing::Values(UnplugCase{"Charger1On", true, false, false, "Charger #1 was on."},
                      UnplugCase{"Charger2On", false, true, false, "Charger #2 was on."},
                      UnplugCase{"BothOn", true, true, false, "Charger #1 and Charger #2 were on."},
                      UnplugCase{"BothOff", false, false, false, {}},
                      UnplugCase{"SentToItsBootloader", true, false, true, {}}),
    [](const ::testing::TestParamInfo<UnplugCase> &info) { return std::string(info.param.what); });

// Needs neither bus nor window. 750'000 ms is 750 s, which is 12 min and 30 s; 3'900'000 ms is 65
// min, read as 1 h 05 min with the minutes padded to two digits and no seconds.
TEST(DesktopNotifierText, DurationsReadAsWords) {
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0 s"},
                 {45'000, "45 s"},
                 {750'000, "12 min 30 s"},
                 {3'600'000, "1 h 00 min"},
                 {3'900'000, "1 h 05 min"}};
    for (const auto &c : cases)
        EXPECT_EQ(DesktopNotifier::durationText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

} // namespace
