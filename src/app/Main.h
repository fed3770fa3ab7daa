#pragma once

#include "PotSetting.h"
#include "TextFile.h"
#include "link/BoardReplyTarget.h"
#include "link/HidController.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class AppWindows;
class ColorTrackBar;
class DesktopNotifier;
class LedIndicator;
class OnOffSwitch;
class QGroupBox;
class QLabel;
class QPushButton;
class StatusBar;

// Program entry: creates the application and its windows and runs the message loop. The
// options read are --virtual-board (the virtual bench instead of the USB devices) and
// --from-menu (the desktop entry's: log and data files in the user's state folder).
int runLumarek(int argc, char **argv);

// The main window: the two charger panels, the status bar, the HID controller's events, the
// board handshake and polling, and the program's own window messages.
class TformMain : public QWidget, public BoardReplyTarget, public HidControllerEvents {
    Q_OBJECT
  public:
    // Runs FormCreate. The controller is only used; it is started by the caller once the
    // windows exist.
    TformMain(AppWindows &windows, HidController &controller, QWidget *parent = nullptr);
    ~TformMain() override;

    // Status texts: panel -1 is the single text (panel 0 in two-panel mode), 0 and 1 the
    // panels. Every message also goes to the Command Window.
    void SbarInfoMsg(const QString &MsgStr, int PanelNum) override;
    void WriteDebugString(const QString &DebugStr) override;
    void DumpQ() override;

    // Charger commands (ChargerID 2 is the panel "Charger #1", ChargerID 1 "Charger #2").
    void SetChargerPower(uint8_t ChargerID, bool state);
    void SetChargerCurrent(uint8_t ChargerID, const TPOTSetting &POTSetting);
    void StoreChargerCurrent(uint8_t ChargerID, const TPOTSetting &POTSetting);
    void GetStatus();
    void UpdateChargerStatus(uint8_t Chg1, uint8_t Chg2) override;

    // Firmware hand-off.
    void FWUpdate();
    // The status text while the bootloader is attached and its window has been closed.
    static const QString BootloaderReopenHint;
    // Saves the folder of the last chosen HEX file in the INI file ("Setup", "HEX File Dir").
    void WriteHEXFileDir(const QString &DirStr);

    // Properties.
    uint8_t APILevel_USB() const { return FAPILevel_USB; }
    void SetAPILevel_USB(uint8_t Value) override;
    uint8_t APILevel_BTLE() const { return 0; }
    void SetAPILevel_BTLE(uint8_t Value) override;
    bool FixtureConnected() const { return FFixtureConnected; }
    void SetFixtureConnected(bool Value) override;
    TFixtureType FixtureType() const override { return FFixtureType; }
    void SetFixtureType(TFixtureType Value) override;
    QString SerialNumberStr() const override { return FSerialNumberStr; }
    void SetSerialNumberStr(const QString &Value) override { FSerialNumberStr = Value; }
    QString FirmwareVerStr() const { return FFirmwareVerStr; }
    void SetFirmwareVerStr(const QString &Value) override { FFirmwareVerStr = Value; }
    int Chg1mAmps() const { return FChg1mAmps; }
    void SetChg1mAmps(int Value);
    int Chg2mAmps() const { return FChg2mAmps; }
    void SetChg2mAmps(int Value);

    // HID controller events.
    void JvHidCtrlArrival(HidDevice *HidDev) override;
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override;
    void JvHidCtrlDeviceChange() override;
    bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) override;
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override;
    void JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) override;
    void hidOpenFailed(HidDevice *HidDev, const QString &message) override;

    static QString GetAppVersion();

    // State read by the upgrade window and by tests.
    QString VersionStr;
    // Folder of the last chosen HEX file, with its trailing separator, as read at start.
    QString HexFileDir;
    HidDevice *DareRoZiHID = nullptr;
    int DareRoZiListIndex = 0;
    bool DebugWindowAvailable = false;
    uint8_t Chg1State = 0;
    uint8_t Chg2State = 0;
    TPOTSetting Chg1PotValue{};
    TPOTSetting Chg2PotValue{};
    bool timerTimeOutExpired = false;

    // Controls.
    QGroupBox *gboxCharger1;
    QGroupBox *gboxChgarger2;
    ColorTrackBar *trkbarChg1;
    ColorTrackBar *trkbarChg2;
    QLabel *labelChg1Current;
    QLabel *labelChg2Current;
    OnOffSwitch *switchChg1State;
    OnOffSwitch *switchChg2State;
    QGroupBox *gboxChg1Status;
    QGroupBox *gboxChg2Status;
    LedIndicator *ledChg1Shutdown;
    LedIndicator *ledChg1Standby;
    LedIndicator *ledChg1Charging;
    LedIndicator *ledChg1Done;
    LedIndicator *ledChg1Fault;
    LedIndicator *ledChg2Shutdown;
    LedIndicator *ledChg2Standby;
    LedIndicator *ledChg2Charging;
    LedIndicator *ledChg2Done;
    LedIndicator *ledChg2Fault;
    QPushButton *btnEnterChg1Amps;
    QPushButton *btnEnterChg2Amps;
    QPushButton *btnStoreChg1Amps;
    QPushButton *btnStoreChg2Amps;
    StatusBar *sbarInfo;
    QTimer timerInterval;
    QTimer timerTimeOut;

    // Tells the desktop when a charge is done or the board leaves while a charger is on.
    DesktopNotifier &notifier() { return *m_notifier; }

    const TextFile &logFile() const { return LogFile; }
    const TextFile &dataFile() const { return DataFile; }

  signals:
    // The window has closed; the program ends.
    void closed();

  protected:
    void customEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // Start-up and the window's own events.
    void buildWindow();
    QGroupBox *buildChargerPanel(int panel);
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyUp(int Key);

    // Window messages.
    void OnPacketRx(intptr_t WParam);
    void OnDeviceConnect(intptr_t WParam);
    void OnGetSerialNumber(intptr_t WParam);
    void OnGetFirmwareVer(intptr_t WParam);
    void OnGetAPILevel(intptr_t WParam);
    void OnBootLoader();
    void OnBootPacketRx();
    // The bootloader is attached and handed off, and its window is not shown.
    bool bootloaderWindowClosed() const;
    void showUpgradeWindow();

    // Handshake.
    void StartTimeOut(int ms);
    void StopTimeOut();
    void timerTimeOutTimer();
    void timerIntervalTimer();
    void StopPolling() override;
    void MarkBoardInitDone() override;
    void PostToMainWindow(int Msg, intptr_t WParam, intptr_t LParam) override;
    bool handshakeComplete() const;

    // Charger panels.
    void resetChargerPanels();
    void switchChargersOff();
    void trkbarChg1PosChange(int position);
    void trkbarChg2PosChange(int position);
    void trkbarChg1MouseDown(Qt::MouseButton button);
    void trkbarChg2MouseDown(Qt::MouseButton button);
    void trkbarChg1Stepped();
    void trkbarChg2Stepped();
    void switchChg1StateOn();
    void switchChg2StateOn();
    void switchChg1StateOff();
    void switchChg2StateOff();
    void btnEnterChg1AmpsClick();
    void btnEnterChg2AmpsClick();
    void btnStoreChg1AmpsClick();
    void btnStoreChg2AmpsClick();
    struct ChargerPanel;
    ChargerPanel chargerPanel(int panel);
    void setChargerCurrent(int panel, int Value);
    void chargerSwitchedOn(int panel);
    void chargerSwitchedOff(int panel);
    void enterCurrentClicked(int panel);
    void storeCurrentClicked(int panel);
    void showChargerState(int panel, uint8_t code);
    void describeChargerStatus(int panel, const QString &text);
    void chargerStatusChanged(int panel, uint8_t code);
    void notifyChargersLost(bool chg1On, bool chg2On);

    AppWindows &m_windows;
    HidController &JvHidCtrl;

    uint8_t FAPILevel_USB = 0;
    int FChg1mAmps = 0;
    int FChg2mAmps = 0;
    TFixtureType FFixtureType = TFixtureType::ftyNONE;
    bool FFixtureConnected = false;
    QString FSerialNumberStr;
    QString FFirmwareVerStr;
    TextFile LogFile;
    TextFile DataFile;
    bool m_shown = false;
    bool m_handshakeRunning = false;

    DesktopNotifier *m_notifier;
    // Since each panel's charger was switched on; invalid while it is off.
    QElapsedTimer m_chg1Started;
    QElapsedTimer m_chg2Started;
    // The user sent the board to its bootloader: its leaving is no loss to report.
    bool m_leavingForBootloader = false;
};
