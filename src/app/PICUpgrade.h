#pragma once

#include "app/UpgradeWindowPort.h"
#include "upgrade/FirmwareOperations.h"
#include "upgrade/UpgradeConsole.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPixmap>
#include <cstdint>
#include <functional>

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QShowEvent;
class QTimer;
class QToolBar;
class QToolButton;

// The firmware upgrade window: the user's console to the board's USB HID bootloader. It
// connects when shown, imports a HEX file, erases, programs and verifies the device, shows
// the bootloader's device information and resets the device. Created once, shown modally at
// every hand-off, and closed when the bootloader leaves the bus.
class TformPICUpgrade : public QDialog, public UpgradeWindowPort, public UpgradeConsole {
    Q_OBJECT
  public:
    // Stores the folder of the chosen HEX file in the settings (the main window's
    // WriteHEXFileDir).
    using HexDirWriter = std::function<void(const QString &DirStr)>;

    // Program milliseconds of the response time-out.
    static constexpr int PICResponseTimeoutMs = FirmwareOperations::PICResponseTimeoutMs;

    // HexFileDir is the main window's setting of the same name: the open dialog's first
    // folder.
    TformPICUpgrade(const QString &HexFileDir, HexDirWriter WriteHEXFileDir,
                    QWidget *parent = nullptr);
    ~TformPICUpgrade() override;

    // The hand-off with the main window.
    int ShowModal() override;
    bool isShown() const override { return isVisible(); }
    void CloseWindow() override;
    void GetHIDPacket(const THIDPktData &RxPacketQ) override;

    // The console of the bootloader operations.
    void writeLine(const QString &line) override;
    void ErrorInHexFile(const QString &ErrorMsg) override;

    bool HexImportGood() const { return FHexImportGood; }
    void SetHexImportGood(bool Value);
    bool TimerPICExpired() const { return m_operations.responseExpired(); }
    void SetTimerPICExpired(bool Value);

    // True while an operation runs; the window's commands are disabled meanwhile.
    bool isBusy() const { return m_busyDepth > 0; }
    QStringList consoleLines() const;

    int RAMBufferSize = 0;
    QString PICHexFileDir;

    // Controls. Each tool button keeps the index of the image it shows in its "ImageIndex"
    // property.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *menuOptions = nullptr;
    QAction *menuOpenFile = nullptr;
    QAction *menuGetdeviceInfo = nullptr;
    QAction *menuExtDeviceInfo = nullptr;
    QAction *menuVerify = nullptr;
    QAction *N1 = nullptr;
    QAction *menuReset = nullptr;
    QAction *menuProgram = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *tbtnFileOpen = nullptr;
    QAction *ToolButton1 = nullptr;
    QToolButton *tbtnProgram = nullptr;
    QToolButton *tbtnVerify = nullptr;
    QAction *ToolButton2 = nullptr;
    QToolButton *tbtnClose = nullptr;
    QPlainTextEdit *memoUpgradeConsole = nullptr;
    // Blocks done during erase, program and verify; hidden otherwise.
    QProgressBar *progressUpgrade = nullptr;
    QTimer *timerPICResponse = nullptr;
    QList<QPixmap> ImageList1;

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the window the same way as its close box.
    void reject() override;

  private:
    // Marks one running operation: the commands are disabled while any runs, and a close
    // asked for meanwhile happens when the last one ends.
    class OperationScope {
      public:
        explicit OperationScope(TformPICUpgrade &window) : m_window(window) {
            if (m_window.m_busyDepth++ == 0)
                m_window.setCommandsEnabled(false);
        }
        ~OperationScope() {
            if (--m_window.m_busyDepth == 0)
                m_window.operationFinished();
        }
        OperationScope(const OperationScope &) = delete;
        OperationScope &operator=(const OperationScope &) = delete;

      private:
        TformPICUpgrade &m_window;
    };

    void buildControls();
    void setImageIndex(QToolButton *button, int index);
    void setCommandsEnabled(bool enabled);
    void operationFinished();

    void FormCreate();
    void FormShow();
    void FormClose();
    void timerPICResponseTimer();
    void tbtnFileOpenClick();
    void menuProgramClick();
    void menuVerifyClick();
    void menuGetdeviceInfoClick();
    void menuExtDeviceInfoClick();
    void menuResetClick();

    bool SelectHexFile();
    void runVerify();

    void showPhaseProgress(FirmwarePhase phase, uint32_t done, uint32_t total);
    void showBusyProgress(const QString &text);
    void showBlockProgress(const QString &format, uint32_t done, uint32_t total);
    void showProgressBar();
    void hideProgress();

    HexDirWriter m_writeHexFileDir;
    QFile HexFile;
    QString PICHexFileName;
    bool FHexImportGood = false;
    // The firmware operations the commands run; the response timer is timerPICResponse.
    FirmwareOperations m_operations;

    int m_busyDepth = 0;
    // The bootloader left while shown: every wait ends and nothing more is sent.
    bool m_bootloaderLeft = false;
    // The user closed the window during an operation; it closes when the operation ends.
    bool m_closePending = false;
    // When the progress bar last moved.
    QElapsedTimer m_progressPainted;
};
