#include "HelpScreen.h"

#include "AppPictures.h"
#include "WindowPlacement.h"
#include "settings/AppPaths.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLoggingCategory>
#include <QShortcut>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHelp, "lumarek.help")

namespace {
constexpr int kWidth = 634;
constexpr int kHeight = 452;
constexpr int kBrowserHeight = 398;

QFont helpFont(int pixelSize) {
    QFont font;
    // The look was drawn with Source Sans Pro; the others keep it close where it is missing.
    font.setFamilies({QStringLiteral("Source Sans Pro"), QStringLiteral("Source Sans 3"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QString notFoundPage(const QString &path) {
    return QStringLiteral("<h2>Page not found</h2>"
                          "<p>The help page could not be found at:</p>"
                          "<p><tt>%1</tt></p>"
                          "<p>It belongs beside the program; reinstalling the program "
                          "puts it back.</p>")
        .arg(path.toHtmlEscaped());
}
} // namespace

TformHelp::TformHelp(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formHelp"));
    setWindowTitle(QStringLiteral("Help"));
    setFixedSize(kWidth, kHeight);
    setFont(helpFont(16));

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(225, 33);
    imgLogo->setPixmap(AppPictures::helpLogo(devicePixelRatioF()));

    labelTitle = new QLabel(QStringLiteral("Riva VuRa Ruvuzor Help"), this);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setFont(helpFont(32));
    labelTitle->setAlignment(Qt::AlignCenter);

    sbtnClose = new QToolButton(this);
    sbtnClose->setObjectName(QStringLiteral("sbtnClose"));
    sbtnClose->setFixedSize(24, 24);
    sbtnClose->setIcon(AppPictures::closeIcon());
    sbtnClose->setIconSize(QSize(20, 20));
    sbtnClose->setAutoRaise(true);
    sbtnClose->setToolTip(QStringLiteral("Close help"));
    sbtnClose->setAccessibleName(QStringLiteral("Close help"));
    connect(sbtnClose, &QToolButton::clicked, this, &TformHelp::sbtnCloseClick);

    // The caption has no close button, so Escape is the keyboard's way out.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TformHelp::sbtnCloseClick);

    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setAccessibleName(QStringLiteral("Help page"));
    WebBrowser1->setFixedSize(kWidth, kBrowserHeight);
    WebBrowser1->setOpenExternalLinks(true);
    // Moving to a link with Tab sends no signal; the keys are watched instead.
    WebBrowser1->installEventFilter(this);
    connect(WebBrowser1, &QTextBrowser::selectionChanged, this, &TformHelp::describeSelectedLink);
    // Pages bring their own emphasis; body text in the window's bold would shout.
    QFont pageFont = helpFont(15);
    pageFont.setBold(false);
    WebBrowser1->setFont(pageFont);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 6, 0);
    header->setSpacing(6);
    header->addWidget(imgLogo, 0, Qt::AlignVCenter);
    header->addWidget(labelTitle, 1);
    header->addWidget(sbtnClose, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header, 1);
    layout->addWidget(WebBrowser1);

    fitTitle(kWidth - imgLogo->width() - sbtnClose->width() - 4 * header->spacing());
}

// Source Sans Pro is narrow; a wider stand-in font shrinks until the whole title fits.
void TformHelp::fitTitle(int available) {
    QFont font = labelTitle->font();
    while (font.pixelSize() > 16 &&
           QFontMetrics(font).horizontalAdvance(labelTitle->text()) > available)
        font.setPixelSize(font.pixelSize() - 1);
    labelTitle->setFont(font);
}

void TformHelp::showHelp() {
    if (!isVisible()) {
        // Placed before it is shown, so that no part of it appears off the screen.
        WindowPlacement::centreOverParentOnScreen(this);
        show();
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TformHelp::sbtnCloseClick() { hide(); }

// Qt's text browser offers a screen reader its text but not its links: Tab selects the next
// link, and a reader would hear its words as selected text. The page's description names the
// link the selection is on, which a reader speaks as the focused page's description changes.
void TformHelp::describeSelectedLink() {
    const QTextCursor selection = WebBrowser1->textCursor();
    QTextCursor end(WebBrowser1->document());
    end.setPosition(selection.selectionEnd());
    const QUrl link(end.charFormat().anchorHref());
    if (!selection.hasSelection() || link.isEmpty()) {
        WebBrowser1->setAccessibleDescription(QString());
        return;
    }
    const QString words = selection.selectedText().simplified();
    const QString kind = link.isRelative() || link.isLocalFile()
                             ? QStringLiteral("link")
                             : QStringLiteral("link to ") + link.host();
    WebBrowser1->setAccessibleDescription(words + QStringLiteral(", ") + kind);
}

bool TformHelp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == WebBrowser1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            QMetaObject::invokeMethod(this, &TformHelp::describeSelectedLink, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Restoring a minimised window sends a spontaneous show; only hidden-to-shown reloads.
void TformHelp::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        // The page is what the window is for: a screen reader starts reading it and the keys
        // scroll it at once.
        WebBrowser1->setFocus();
    }
}

void TformHelp::FormShow() {
    const QString path = AppPaths::helpFile();
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcHelp) << "help page missing:" << path;
        WebBrowser1->setHtml(notFoundPage(path));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // The browser keeps a page it already shows; reload() makes it read the file again, and
    // the page opens at its top even when the user had followed a link within it.
    const bool samePage = WebBrowser1->source().adjusted(QUrl::RemoveFragment) == url;
    WebBrowser1->setSource(url);
    if (samePage)
        WebBrowser1->reload();
    WebBrowser1->clearHistory();
}
