// The upgrade window's controls: menu, tool bar, console and progress bar, laid out as the
// window's own and wired to its commands.

#include "PICUpgrade.h"

#include "UpgradeToolIcons.h"
#include "link/TimeBase.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ToolButtonSize = 38;
constexpr int ClientWidth = 500;
constexpr int ClientHeight = 241;

// Qt tries the families in order, so the second serves where the first is not installed. A size in
// pixels keeps the text in proportion to the fixed button and window sizes.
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
    // If neither family is found, the hint steers Qt towards a typewriter face.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace

// Creates every control as a child of the window or of one of its children, so Qt deletes them
// with it. It must run once, before anything uses the control pointers, which are null until then.
void TformPICUpgrade::buildControls() {
    setFont(windowFont());
    // Has to precede the tool buttons: setImageIndex reads this list, and an empty one would give
    // blank buttons without any error.
    ImageList1 = UpgradeToolIcons::makeImageList();

    MainMenu1 = new QMenuBar(this);
    // The menu keeps the desktop's menu font, not the window's bold one.
    QFont menuFont = QApplication::font("QMenuBar");
    // Naming the families explicitly marks them as set in this font; otherwise the menu bar would
    // inherit the window's. The bold flag below is cleared for the same reason.
    menuFont.setFamilies(menuFont.families().isEmpty() ? QStringList{menuFont.family()}
                                                       : menuFont.families());
    menuFont.setBold(false);
    MainMenu1->setFont(menuFont);
    // The underlined letters open the menus from the keyboard (Alt+O, Alt+P).
    menuOptions = MainMenu1->addMenu(QStringLiteral("&Options"));
    menuOptions->setObjectName(QStringLiteral("menuOptions"));
    // The tool button's command, with the desktop's key for opening a file (Ctrl+O).
    menuOpenFile = menuOptions->addAction(QStringLiteral("Open File..."));
    menuOpenFile->setShortcut(QKeySequence::Open);
    menuOptions->addSeparator();
    menuGetdeviceInfo = menuOptions->addAction(QStringLiteral("Device Info"));
    menuExtDeviceInfo = menuOptions->addAction(QStringLiteral("Extended Device Info"));
    menuVerify = menuOptions->addAction(QStringLiteral("Verify"));
    N1 = menuOptions->addSeparator();
    menuReset = menuOptions->addAction(QStringLiteral("Reset PIC"));
    // Added to the bar itself rather than to a menu, so one click starts programming.
    menuProgram = MainMenu1->addAction(QStringLiteral("&Program"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setAccessibleName(QStringLiteral("Firmware tools"));
    ToolBar1->setIconSize(QSize(UpgradeToolIcons::ImageSize, UpgradeToolIcons::ImageSize));
    // Each call appends to the tool bar, so the order of the calls and separators below is the
    // order on screen.
    const auto addButton = [this](const QString &hint, int image) {
        auto *button = new QToolButton(ToolBar1);
        button->setFixedSize(ToolButtonSize, ToolButtonSize);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setToolTip(hint);
        // The buttons show only a picture; a screen reader says what they do.
        button->setAccessibleName(hint);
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
    memoUpgradeConsole->setAccessibleName(QStringLiteral("Upgrade messages"));
    memoUpgradeConsole->setFont(consoleFont());
    // Hiding the bars does not stop scrolling from code, and long lines wrap at the console's
    // width by default.
    memoUpgradeConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoUpgradeConsole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    progressUpgrade = new QProgressBar(this);
    progressUpgrade->setObjectName(QStringLiteral("progressUpgrade"));
    // The text is the format set while an operation runs: with "Verifying: block %v of %m", value
    // 3 and maximum 120 it reads "Verifying: block 3 of 120".
    progressUpgrade->setTextVisible(true);
    progressUpgrade->setAccessibleName(QStringLiteral("Upgrade progress"));
    // An explicit hide keeps the bar out of sight when the window is shown; showProgressBar later
    // tests for this state.
    progressUpgrade->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(ToolBar1);
    // The stretch factor gives the console all spare height, so it is the console that shrinks
    // when the progress bar appears.
    layout->addWidget(memoUpgradeConsole, 1);
    layout->addWidget(progressUpgrade);

    timerPICResponse = new QTimer(this);
    timerPICResponse->setObjectName(QStringLiteral("timerPICResponse"));
    timerPICResponse->setSingleShot(true);
    // The constant counts program milliseconds while QTimer runs on real ones, hence the
    // conversion.
    timerPICResponse->setInterval(TimeBase::toReal(PICResponseTimeoutMs));

    // The connections come last because every sender must exist by now. A tool button and its menu
    // entry share one handler, so both routes behave alike.
    connect(timerPICResponse, &QTimer::timeout, this, &TformPICUpgrade::timerPICResponseTimer);
    connect(tbtnFileOpen, &QToolButton::clicked, this, &TformPICUpgrade::tbtnFileOpenClick);
    connect(menuOpenFile, &QAction::triggered, this, &TformPICUpgrade::tbtnFileOpenClick);
    connect(tbtnProgram, &QToolButton::clicked, this, &TformPICUpgrade::menuProgramClick);
    connect(menuProgram, &QAction::triggered, this, &TformPICUpgrade::menuProgramClick);
    connect(tbtnVerify, &QToolButton::clicked, this, &TformPICUpgrade::menuVerifyClick);
    connect(menuVerify, &QAction::triggered, this, &TformPICUpgrade::menuVerifyClick);
    connect(menuGetdeviceInfo, &QAction::triggered, this, &TformPICUpgrade::menuGetdeviceInfoClick);
    connect(menuExtDeviceInfo, &QAction::triggered, this, &TformPICUpgrade::menuExtDeviceInfoClick);
    connect(menuReset, &QAction::triggered, this, &TformPICUpgrade::menuResetClick);
    connect(tbtnClose, &QToolButton::clicked, this, &TformPICUpgrade::menuResetClick);

    // The client area is the part below the menu bar.
    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    // A dialog given an explicit position is not centred over its parent when first shown.
    move(0, 0);
}

// Picture and "ImageIndex" are set together so that the property always tells which image is
// shown. An index outside the list yields a null pixmap, and so an empty icon, rather than a
// failure.
void TformPICUpgrade::setImageIndex(QToolButton *button, int index) {
    button->setIcon(QIcon(ImageList1.value(index)));
    button->setProperty("ImageIndex", index);
}

// OperationScope calls this with false when the outermost operation starts. Buttons and actions
// must be switched together, since either could start a second operation inside the running one; a
// disabled action also ignores its shortcut, here Ctrl+O.
void TformPICUpgrade::setCommandsEnabled(bool enabled) {
    for (QToolButton *button : {tbtnFileOpen, tbtnProgram, tbtnVerify, tbtnClose})
        button->setEnabled(enabled);
    for (QAction *action :
         {menuOpenFile, menuGetdeviceInfo, menuExtDeviceInfo, menuVerify, menuReset, menuProgram})
        action->setEnabled(enabled);
}
