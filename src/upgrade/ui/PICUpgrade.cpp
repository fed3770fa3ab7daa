/*
 * Runs the firmware upgrade dialog: its controls, the connection handshake with the bootloader,
 * the waits for replies and the rule for when the window may close. Showing the window queues the
 * handshake; a request is armed with SetTimerPICExpired(false), then sent, and WaitForReply
 * handles events until the reply flag in the shared bootState() is set, the timer expires or the
 * bootloader is gone. Incoming packets enter through GetHIDPacket, which sorts them by their first
 * byte. A close asked for while an operation runs is only remembered, and operationFinished
 * carries it out.
 */
#include "PICUpgrade.h"

#include "UpgradeToolIcons.h"
#include "link/EventWait.h"
#include "link/TimeBase.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUpgradeUi, "lumarek.upgrade.ui")

namespace {

constexpr int ToolButtonSize = 38;
constexpr int ClientWidth = 500;
constexpr int ClientHeight = 241;
// Real milliseconds between two paints of the progress bar during a pass.
constexpr int ProgressPaintIntervalMs = 100;

// The size is given in pixels, so the text does not grow with the screen's logical DPI. The second
// family stands in where the first is not installed.
QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QFont consoleFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
    // If neither family is installed, the hint makes Qt look for another typewriter face, so
    // console columns still line up.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace

TformPICUpgrade::TformPICUpgrade(const QString &HexFileDir, HexDirWriter WriteHEXFileDir,
                                 QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_writeHexFileDir(std::move(WriteHEXFileDir)) {
    setObjectName(QStringLiteral("formPICUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    setFont(windowFont());
    setSizeGripEnabled(true);
    buildControls();
    PICHexFileDir = HexFileDir;
    FormCreate();
    // Registered last, because a line may arrive as soon as the pointer is set and writeLine needs
    // the memo that buildControls makes.
    setUpgradeConsole(this);
}

TformPICUpgrade::~TformPICUpgrade() {
    // Only this window's own registration is cleared. If another console has been registered
    // since, it stays; if not, the global pointer would be left pointing at a destroyed window.
    if (upgradeConsole() == this)
        setUpgradeConsole(nullptr);
}

void TformPICUpgrade::buildControls() {
    // The pictures must be there before the buttons are made, as addButton fetches each icon from
    // this list.
    ImageList1 = UpgradeToolIcons::makeImageList();

    MainMenu1 = new QMenuBar(this);
    // The menu keeps the desktop's menu font, not the window's bold one.
    QFont menuFont = QApplication::font("QMenuBar");
    // A widget takes font attributes that were not set explicitly from its parent. Setting the
    // families again, even unchanged, marks them as set, so the window's own families do not
    // replace them.
    menuFont.setFamilies(menuFont.families().isEmpty() ? QStringList{menuFont.family()}
                                                       : menuFont.families());
    menuFont.setBold(false);
    MainMenu1->setFont(menuFont);
    menuOptions = MainMenu1->addMenu(QStringLiteral("Options"));
    menuOptions->setObjectName(QStringLiteral("menuOptions"));
    menuGetdeviceInfo = menuOptions->addAction(QStringLiteral("Device Info"));
    menuExtDeviceInfo = menuOptions->addAction(QStringLiteral("Extended Device Info"));
    menuVerify = menuOptions->addAction(QStringLiteral("Verify"));
    N1 = menuOptions->addSeparator();
    menuReset = menuOptions->addAction(QStringLiteral("Reset PIC"));
    menuProgram = MainMenu1->addAction(QStringLiteral("Program"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(UpgradeToolIcons::ImageSize, UpgradeToolIcons::ImageSize));
    const auto addButton = [this](const QString &hint, int image) {
        auto *button = new QToolButton(ToolBar1);
        button->setFixedSize(ToolButtonSize, ToolButtonSize);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setToolTip(hint);
        setImageIndex(button, image);
        ToolBar1->addWidget(button);
        return button;
    };
    tbtnFileOpen = addButton(QStringLiteral("Open File"), UpgradeToolIcons::OpenFolder);
    ToolButton1 = ToolBar1->addSeparator();
    tbtnProgram = addButton(QStringLiteral("Program Device"), UpgradeToolIcons::ProgramChip);
    tbtnVerify = addButton(QStringLiteral("Verify Device"), UpgradeToolIcons::CheckGreyed);
    ToolButton2 = ToolBar1->addSeparator();
    tbtnClose = addButton(QStringLiteral("Exit"), UpgradeToolIcons::ExitDoor);

    memoUpgradeConsole = new QPlainTextEdit(this);
    memoUpgradeConsole->setObjectName(QStringLiteral("memoUpgradeConsole"));
    memoUpgradeConsole->setReadOnly(true);
    memoUpgradeConsole->setFont(consoleFont());
    memoUpgradeConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoUpgradeConsole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    progressUpgrade = new QProgressBar(this);
    progressUpgrade->setObjectName(QStringLiteral("progressUpgrade"));
    progressUpgrade->setTextVisible(true);
    // A hidden widget takes no room in the layout, so the console fills the whole area until a
    // pass shows the bar.
    progressUpgrade->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout places the menu bar above the rows and outside their heights, which is why its
    // height is added to ClientHeight below: a menu of 25 pixels gives a window of 241 + 25 = 266.
    layout->setMenuBar(MainMenu1);
    layout->addWidget(ToolBar1);
    layout->addWidget(memoUpgradeConsole, 1);
    layout->addWidget(progressUpgrade);

    timerPICResponse = new QTimer(this);
    timerPICResponse->setObjectName(QStringLiteral("timerPICResponse"));
    timerPICResponse->setSingleShot(true);
    timerPICResponse->setInterval(TimeBase::toReal(PICResponseTimeoutMs));

    connect(timerPICResponse, &QTimer::timeout, this, &TformPICUpgrade::timerPICResponseTimer);
    connect(tbtnFileOpen, &QToolButton::clicked, this, &TformPICUpgrade::tbtnFileOpenClick);
    connect(tbtnProgram, &QToolButton::clicked, this, &TformPICUpgrade::menuProgramClick);
    connect(menuProgram, &QAction::triggered, this, &TformPICUpgrade::menuProgramClick);
    connect(tbtnVerify, &QToolButton::clicked, this, &TformPICUpgrade::menuVerifyClick);
    connect(menuVerify, &QAction::triggered, this, &TformPICUpgrade::menuVerifyClick);
    connect(menuGetdeviceInfo, &QAction::triggered, this, &TformPICUpgrade::menuGetdeviceInfoClick);
    connect(menuExtDeviceInfo, &QAction::triggered, this, &TformPICUpgrade::menuExtDeviceInfoClick);
    connect(menuReset, &QAction::triggered, this, &TformPICUpgrade::menuResetClick);
    // The Exit button shares the slot of Reset PIC and does not call close() itself, so a change
    // to menuResetClick changes both.
    connect(tbtnClose, &QToolButton::clicked, this, &TformPICUpgrade::menuResetClick);

    // The client area is the part below the menu bar.
    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    move(0, 0);
}

// The index is also kept as a property, because a QIcon cannot tell which picture of the list it
// was made from. An index outside the list gives an empty picture.
void TformPICUpgrade::setImageIndex(QToolButton *button, int index) {
    button->setIcon(QIcon(ImageList1.value(index)));
    button->setProperty("ImageIndex", index);
}

void TformPICUpgrade::FormCreate() {
    PICHexFileName.clear();
    // The ranges live in the shared state and not in this window, so entries left from earlier use
    // would otherwise still be there.
    for (MemoryRangeRec &range : bootState().DeviceData.MemoryRanges)
        range.MemoryRange = MemNone;
}

int TformPICUpgrade::ShowModal() {
    // A second call while the window is open returns at once instead of nesting another modal
    // loop.
    if (isVisible())
        return QDialog::Rejected;
    // The flag stays set after CloseWindow. Left so, it would make FormShow return early and end
    // each wait of the new session immediately.
    m_bootloaderLeft = false;
    m_closePending = false;
    return exec();
}

void TformPICUpgrade::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not start a second handshake.
    if (event->spontaneous())
        return;
    // Connecting waits for replies, which must not happen inside the show itself: it runs as
    // the first thing of the window's own event loop, with the commands already disabled.
    setCommandsEnabled(false);
    // The count covers the gap between the show and the queued call, so the window is already busy
    // there. The call gives it back just before FormShow opens its own OperationScope.
    ++m_busyDepth;
    QMetaObject::invokeMethod(
        this,
        [this] {
            --m_busyDepth;
            FormShow();
        },
        Qt::QueuedConnection);
}

void TformPICUpgrade::FormShow() {
    // Opened ahead of the early return, so that leaving there still runs the scope's destructor;
    // showEvent has already turned the commands off.
    OperationScope operation(*this);
    // The window may have been closed, or the bootloader may have left, between the show and this
    // queued call.
    if (!isVisible() || m_bootloaderLeft)
        return;
    BootloaderState &state = bootState();
    // Set before QueryDevice, so the code that handles the reply finds these values in place.
    state.BytesPerAddressProgram = 1;
    state.BytesPerAddressEEPROM = 1;
    state.BytesPerAddressConfig = 1;
    state.BytesPerWordProgram = 2;
    memoUpgradeConsole->clear();

    SetTimerPICExpired(false);
    QueryDevice();
    bool connected = WaitForReply();
    if (connected) {
        // Clears the flag the first reply set. Without this the second WaitForReply would return
        // at once on the old answer.
        SetTimerPICExpired(false);
        QueryExtendedInfo();
        connected = WaitForReply();
    }
    // The reply is only looked at when both requests were answered; otherwise connectImages is
    // skipped and BootInfo might hold old bytes.
    if (connected && connectImages())
        writeLine(QStringLiteral("Device bootloader connected..."));
    else
        writeLine(QStringLiteral("Device bootloader connection FAILED!"));
}

// Sizes both images after the first region of the query reply. A reply naming a region
// beyond what the program can hold is not taken as a connection.
bool TformPICUpgrade::connectImages() {
    BootloaderState &state = bootState();
    // Reads four bytes, lowest first: 00 10 00 00 gives 0x1000, or 4096. Each byte is widened to
    // unsigned before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    const auto field32 = [&state](int at) {
        return uint32_t(state.BootInfo[at]) | uint32_t(state.BootInfo[at + 1]) << 8 |
               uint32_t(state.BootInfo[at + 2]) << 16 | uint32_t(state.BootInfo[at + 3]) << 24;
    };
    // Added in 64 bits so that large fields cannot wrap: 0xFFFFFFFF + 2 + 128 would come to 129 in
    // 32 bits and pass the check. With fields of 4096 and 28672 the size is 32896.
    const uint64_t size = uint64_t(field32(4)) + field32(8) + 128;
    if (size > MaxImageSize) {
        qCWarning(lcUpgradeUi) << "first region ends beyond" << MaxImageSize << "bytes:" << size;
        return false;
    }
    // Both images are refilled below, so a HEX file loaded earlier is gone and may no longer count
    // as imported. A refused reply returns before this and leaves images and flag as they were.
    SetHexImportGood(false);
    RAMBufferSize = int(size);
    state.ProgramData.assign(size, 0xFF);
    state.ReadBackData.assign(size, 0xFF);
    return true;
}

// More than a setter: false arms a wait by clearing the reply flag and starting the timer, true
// stops the timer and lets WaitForReply end. Call it with false before sending a request, because
// clearing the flag afterwards could lose a reply that is already in.
void TformPICUpgrade::SetTimerPICExpired(bool Value) {
    FTimerPICExpired = Value;
    if (Value) {
        timerPICResponse->stop();
        return;
    }
    // A running timer keeps its start: the time-out counts from the first request.
    if (!timerPICResponse->isActive()) {
        // Converted anew at each start, so a time base that has changed since buildControls is
        // picked up.
        timerPICResponse->setInterval(TimeBase::toReal(PICResponseTimeoutMs));
        timerPICResponse->start();
    }
    bootState().PICResponseReceived = false;
}

void TformPICUpgrade::timerPICResponseTimer() { SetTimerPICExpired(true); }

// A missing HID handle counts as gone even if CloseWindow was not called.
bool TformPICUpgrade::bootloaderGone() const {
    return m_bootloaderLeft || linkState().BootLoaderHID == nullptr;
}

bool TformPICUpgrade::WaitForReply() {
    const BootloaderState &state = bootState();
    // The response timer bounds this wait: it is running whenever TimerPICExpired is false.
    waitForEvents([this, &state] { return state.PICResponseReceived || FTimerPICExpired; }, 0,
                  [this] { return bootloaderGone(); });
    // The flag itself is returned, so a time-out or a lost bootloader gives false, while a reply
    // that came in together with the time-out still counts.
    return state.PICResponseReceived;
}

// Uses its own time limit and ignores FTimerPICExpired, so an expired response timer does not cut
// an erase short. The reply flag must be cleared before the erase request goes out, or an old
// reply ends the wait at once.
bool TformPICUpgrade::waitForEraseReply() {
    const BootloaderState &state = bootState();
    return waitForEvents([&state] { return state.PICResponseReceived; }, EraseReplyTimeoutMs,
                         [this] { return bootloaderGone(); });
}

void TformPICUpgrade::GetHIDPacket(const THIDPktData &RxPacketQ) {
    switch (RxPacketQ[0]) {
    case QUERY_DEVICE:
        RxBootInfo(RxPacketQ);
        break;
    case GET_DATA:
        RxData(RxPacketQ);
        break;
    case QUERY_EXTENDED_INFO:
        RxExtBootInfo(RxPacketQ);
        break;
    default:
        // An unknown packet leaves the reply flag alone here, so a running wait goes on.
        qCDebug(lcUpgradeUi, "packet %02X is not a reply; ignored", RxPacketQ[0]);
        break;
    }
}

void TformPICUpgrade::writeLine(const QString &line) { memoUpgradeConsole->appendPlainText(line); }

QStringList TformPICUpgrade::consoleLines() const {
    QStringList lines = memoUpgradeConsole->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text gives one empty string, not an empty list. A console holding a
    // single blank line therefore also reads as having no lines.
    if (lines.size() == 1 && lines.front().isEmpty())
        lines.clear();
    return lines;
}

void TformPICUpgrade::ErrorInHexFile(const QString &ErrorMsg) {
    HexFile.close();
    // Goes straight to the memo, so unlike writeUpgradeLine it leaves no entry in the log.
    writeLine(QStringLiteral("Error: ") + ErrorMsg);
}

// The flag and the picture on the verify button change together here; setting FHexImportGood
// directly would let them differ.
void TformPICUpgrade::SetHexImportGood(bool Value) {
    FHexImportGood = Value;
    setImageIndex(tbtnVerify, Value ? UpgradeToolIcons::CheckGreen : UpgradeToolIcons::CheckGreyed);
}

// The close button of the window frame is not covered by this; closeEvent deals with it while an
// operation runs.
void TformPICUpgrade::setCommandsEnabled(bool enabled) {
    for (QToolButton *button : {tbtnFileOpen, tbtnProgram, tbtnVerify, tbtnClose})
        button->setEnabled(enabled);
    for (QAction *action :
         {menuGetdeviceInfo, menuExtDeviceInfo, menuVerify, menuReset, menuProgram})
        action->setEnabled(enabled);
}

void TformPICUpgrade::operationFinished() {
    hideProgress();
    setCommandsEnabled(true);
    // The request is cleared before close(), so it is used once. If the window is already hidden
    // it stays set until ShowModal clears it.
    if (m_closePending && isVisible()) {
        m_closePending = false;
        close();
    }
}

void TformPICUpgrade::CloseWindow() {
    // Must come before close(), since this flag is what lets closeEvent accept while an operation
    // is still running.
    m_bootloaderLeft = true;
    // Ends any wait at once; the operation that waited unwinds before the modal loop ends.
    SetTimerPICExpired(true);
    if (isVisible())
        close();
}

void TformPICUpgrade::closeEvent(QCloseEvent *event) {
    if (isBusy() && !m_bootloaderLeft) {
        // Closing in the middle of an erase or a verify would leave the device half done.
        m_closePending = true;
        event->ignore();
        return;
    }
    FormClose();
    // The base class's closeEvent is not called, so the result is set here. Accepting the event
    // hides the window, and that ends the loop in exec().
    setResult(QDialog::Rejected);
    event->accept();
}

// Escape arrives here. QDialog's own reject would hide the window directly, so it is sent through
// close() to meet the busy check in closeEvent.
void TformPICUpgrade::reject() { close(); }

void TformPICUpgrade::FormClose() {
    SetTimerPICExpired(true);
    HexFile.close();
}

void TformPICUpgrade::showBusyProgress(const QString &text) {
    // A range of 0 to 0 makes Qt draw a moving bar without a percentage, for steps whose length is
    // not known.
    progressUpgrade->setRange(0, 0);
    progressUpgrade->setFormat(text);
    progressUpgrade->show();
}

void TformPICUpgrade::showBlockProgress(const QString &format, uint32_t done, uint32_t total) {
    // A pass is known by its total and its text. With a total of 200 and a paint at block 10,
    // block 11 arriving 40 ms later is skipped, a block 100 ms after the paint is drawn, and block
    // 200 is drawn whatever the time.
    const bool samePass =
        progressUpgrade->maximum() == int(total) && progressUpgrade->format() == format;
    // Painting the bar for every block would cost more than moving the block: it moves a
    // few times a second, and always for the first and the last block of a pass.
    if (samePass && done < total && m_progressPainted.isValid() &&
        m_progressPainted.elapsed() < ProgressPaintIntervalMs)
        return;
    if (!samePass) {
        progressUpgrade->setRange(0, int(total));
        progressUpgrade->setFormat(format);
    }
    progressUpgrade->setValue(int(done));
    progressUpgrade->show();
    m_progressPainted.start();
}

void TformPICUpgrade::hideProgress() {
    progressUpgrade->hide();
    progressUpgrade->reset();
    // Hiding keeps the bar's maximum and format, so a repeat of the same pass would look like its
    // continuation. The invalid clock makes sure its first block is painted.
    m_progressPainted.invalidate();
}
