/*
 * Brings the main window up and steers its events. The constructor builds the widgets, starts both
 * timers, installs an application-wide key filter and then runs FormCreate, which reads the INI
 * file, fills the device table and opens the two text logs. From then on, messages sent with
 * PostMessage come back through customEvent and go to the handshake, packet and bootloader
 * handlers by message number. Text for the user goes through SbarInfoMsg, which also copies it to
 * the Command Window. The logs are closed when the window closes, and again in the destructor.
 */
#include "AppWindows.h"
#include "DebugWindow.h"
#include "DesktopNotifier.h"
#include "HelpScreen.h"
#include "Main.h"
#include "StatusBar.h"
#include "UserPrompts.h"
#include "link/DumpQ.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "link/WindowMessages.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QShowEvent>
#include <exception>

// The category is defined once here; the other sources of this class only declare it.
Q_LOGGING_CATEGORY(lcMain, "lumarek.main")

namespace {
const QString SetupSection = QStringLiteral("Setup");
const QString LogFileName = QStringLiteral("LogFile-DareRoZI.txt");
const QString DataFileName = QStringLiteral("DataFile-DareRoZI.txt");
const QString DebugWindowUnlock = QStringLiteral("OpenDbg");
// Only the starting interval: StartTimeOut gives timerTimeOut a new one, such as the handshake's
// 2000 ms, each time it is armed.
constexpr int TimerStartMs = 1000;

// The board kinds whose product ID the INI file configures. Only the first is this
// program's board; its entry index is kept in DareRoZiListIndex.
struct BoardKind {
    QString pidKey;
    QString info;
};
const BoardKind BoardKinds[] = {{QStringLiteral("Rudu VeDo PID"), BoardInfo}};
} // namespace

TformMain::TformMain(AppWindows &windows, HidController &controller, QWidget *parent)
    : QWidget(parent), m_windows(windows), JvHidCtrl(controller),
      m_notifier(new DesktopNotifier(this)) {
    // Must come first, because FormCreate writes the version to sbarInfo, which is created here.
    buildWindow();

    // Both timers run from the start; the first time-out only sets its flag.
    timerInterval.setInterval(TimeBase::toReal(TimerStartMs));
    connect(&timerInterval, &QTimer::timeout, this, &TformMain::timerIntervalTimer);
    // Qt's default coarse timers may be off by about 5 percent, 100 ms on a 2000 ms handshake
    // attempt.
    timerTimeOut.setTimerType(Qt::PreciseTimer);
    timerTimeOut.setInterval(TimeBase::toReal(TimerStartMs));
    connect(&timerTimeOut, &QTimer::timeout, this, &TformMain::timerTimeOutTimer);
    timerInterval.start();
    timerTimeOut.start();

    // Key preview: the function keys work whichever control has the focus.
    qApp->installEventFilter(this);

    FormCreate();
}

TformMain::~TformMain() {
    // Covers a window destroyed without a close event; after an ordinary close the logs get their
    // second Close here.
    qApp->removeEventFilter(this);
    LogFile.Close();
    DataFile.Close();
}

QString TformMain::GetAppVersion() { return QStringLiteral(LUMAREK_VERSION); }

void TformMain::FormCreate() {
    try {
        HIDDeviceTable &devices = linkState().devices;
        devices.InitHIDDeviceList();

        QString debugWindow;
        {
            // The inner block ends the life of ConfigFile once its values are read; debugWindow is
            // declared outside because it is compared only at the end.
            const IniFile ConfigFile(AppPaths::iniFile());
            debugWindow = ConfigFile.ReadString(SetupSection, QStringLiteral("Debug Window"),
                                                QStringLiteral("NO"));
            const QString vendorId = ConfigFile.ReadString(
                SetupSection, QStringLiteral("Vendor ID"), QStringLiteral("0000"));
            bool first = true;
            for (const BoardKind &kind : BoardKinds) {
                const QString pid =
                    ConfigFile.ReadString(SetupSection, kind.pidKey, QStringLiteral("0000"));
                // "0000" is also the default, so a missing entry and an explicit "0000" both leave
                // this kind out of the device table.
                if (pid != QStringLiteral("0000")) {
                    const int index = devices.AddHIDDevice(vendorId, pid, kind.info);
                    // The flag follows the position in BoardKinds, not the successful additions:
                    // if the first kind is left out, a later one does not take over
                    // DareRoZiListIndex.
                    if (first)
                        DareRoZiListIndex = index;
                }
                first = false;
            }
            HexFileDir =
                ConfigFile.ReadString(SetupSection, QStringLiteral("HEX File Dir"), QString());
        }

        LogFile.Rewrite(AppPaths::runFile(LogFileName));
        LogFile.WriteLn(programStartLine());
        LogFile.WriteLn();
        VersionStr = GetAppVersion();
        DataFile.Rewrite(AppPaths::runFile(DataFileName));
        DataFile.WriteLn(programStartLine());
        DataFile.WriteLn();

        linkState().CurrentHID = nullptr;
        DareRoZiHID = nullptr;
        SetFixtureType(TFixtureType::ftyNONE);
        // While the bar is in simple mode, SbarInfoMsg with panel -1 replaces this text;
        // JvHidCtrlDeviceChange turns the panels on once it holds a device.
        sbarInfo->setSimplePanel(true);
        sbarInfo->setSimpleText(QStringLiteral("Version: ") + VersionStr);
        // The whole text must match, including case; with the default "NO", F12 is swallowed but
        // opens nothing.
        DebugWindowAvailable = debugWindow == DebugWindowUnlock;
        Chg1State = 7;
        Chg2State = 7;
    } catch (const std::exception &error) {
        // The window opens all the same; what was not set up stays at its initial state.
        qCWarning(lcMain) << "start-up stopped:" << error.what();
        UserPrompts::instance().error(this, QString::fromUtf8(error.what()));
    }
}

void TformMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Together with m_shown this limits FormShow, and so the setting up of the receive
    // queue, to the first show.
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TformMain::FormShow() { InitRxQueue(1024); }

void TformMain::closeEvent(QCloseEvent *event) {
    // The logs are closed before closed() is emitted, so its receivers find them closed already;
    // DumpQ tests for this and then writes nothing.
    FormClose();
    QWidget::closeEvent(event);
    emit closed();
}

void TformMain::FormClose() {
    LogFile.Close();
    DataFile.Close();
}

bool TformMain::eventFilter(QObject *watched, QEvent *event) {
    // Installed on qApp, the filter sees the events of every object in the main thread, so the
    // cheapest test comes first. It also makes the cast to QKeyEvent below valid.
    if (event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    // Qt hands a key event to the QWindow before the focused widget. The cast fails for the
    // QWindow, so one key release is not acted on twice.
    auto *widget = qobject_cast<QWidget *>(watched);
    auto *key = static_cast<QKeyEvent *>(event);
    // A held key can deliver repeated releases; without this test, holding F12 would make the
    // Command Window flicker.
    if (!widget || key->isAutoRepeat())
        return QWidget::eventFilter(watched, event);
    // F12 hides the Command Window from the Command Window too, which takes the focus when
    // it is shown.
    const bool inCommandWindow =
        m_windows.formDebug && widget->window() == m_windows.formDebug && key->key() == Qt::Key_F12;
    // Keys released in other windows, such as a dialog, stay theirs.
    if (widget->window() != this && !inCommandWindow)
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_F12:
    case Qt::Key_F11:
    case Qt::Key_F1:
        // Taken here so that the release does not reach the focused control, or this filter
        // again as the event travels up to the window.
        FormKeyUp(key->key());
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// F12 toggles the Command Window, F11 leads to the firmware upgrade and F1 opens the help. Each
// window pointer is tested before use, so a window that was not created makes its key do nothing.
void TformMain::FormKeyUp(int Key) {
    if (Key == Qt::Key_F12 && DebugWindowAvailable && m_windows.formDebug) {
        if (m_windows.formDebug->isVisible())
            m_windows.formDebug->hide();
        else
            m_windows.formDebug->show();
    }
    if (Key == Qt::Key_F11) {
        if (bootloaderWindowClosed())
            // Shown from the event loop, as at the bootloader's arrival, not from inside the
            // key's handling.
            QMetaObject::invokeMethod(
                this, [this] { showUpgradeWindow(); }, Qt::QueuedConnection);
        else
            FWUpdate();
    }
    if (Key == Qt::Key_F1 && m_windows.formHelp)
        m_windows.formHelp->showHelp();
}

// Can be entered again before it returns: OnDeviceConnect processes events while it waits, and the
// replies and chained requests it waits for arrive through this same switch.
void TformMain::customEvent(QEvent *event) {
    if (event->type() != WindowMessageEvent::eventType()) {
        QWidget::customEvent(event);
        return;
    }
    const auto *message = static_cast<WindowMessageEvent *>(event);
    switch (message->Msg) {
    // WParam is the number of bytes JvHidCtrlDeviceData has just put into the receive queue; the
    // bytes themselves are not in the message.
    case WM_PACKETRX:
        OnPacketRx(message->WParam);
        break;
    case WM_DEVICECONNECT:
        OnDeviceConnect(message->WParam);
        break;
    case WM_GETSERIALNUMBER:
        OnGetSerialNumber(message->WParam);
        break;
    case WM_GETFIRMWAREVER:
        OnGetFirmwareVer(message->WParam);
        break;
    case WM_GETAPILEVEL:
        OnGetAPILevel(message->WParam);
        break;
    case WM_BOOTLOADER:
        OnBootLoader();
        break;
    case WM_BOOTPACKETRX:
        OnBootPacketRx();
        break;
    default:
        qCWarning(lcMain) << "unknown window message" << Qt::hex << message->Msg;
        break;
    }
}

// A negative PanelNum means wherever text is showing: the simple text in simple mode, otherwise
// panel 0. A number from 0 up goes to that panel whichever mode the bar is in.
void TformMain::SbarInfoMsg(const QString &MsgStr, int PanelNum) {
    if (PanelNum < 0) {
        if (sbarInfo->isSimplePanel())
            sbarInfo->setSimpleText(MsgStr);
        else
            sbarInfo->setPanelText(0, MsgStr);
    } else {
        sbarInfo->setPanelText(PanelNum, MsgStr);
    }
    WriteDebugString(MsgStr);
}

void TformMain::WriteDebugString(const QString &DebugStr) {
    if (m_windows.formDebug)
        m_windows.formDebug->appendLine(DebugStr);
}

void TformMain::DumpQ() {
    if (LogFile.isOpen())
        WriteDumpQ(LogFile.device(), linkState().rx);
}

// Only queues the message: customEvent handles it later from the event loop, not inside the
// caller.
void TformMain::PostToMainWindow(int Msg, intptr_t WParam, intptr_t LParam) {
    PostMessage(this, Msg, WParam, LParam);
}
