#include "DebugWindow.h"

#include "WindowPlacement.h"

#include <QEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 379;
constexpr int kHeight = 339;
} // namespace

TformDebug::TformDebug(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formDebug"));
    setWindowTitle(QStringLiteral("Command Window"));
    setFixedSize(kWidth, kHeight);

    // Arial where it exists; Liberation Sans has the same metrics on a Linux desktop.
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(13);
    font.setBold(true);
    setFont(font);

    memoConsole = new QPlainTextEdit(this);
    memoConsole->setObjectName(QStringLiteral("memoConsole"));
    memoConsole->setAccessibleName(QStringLiteral("Command Window messages"));
    memoConsole->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoConsole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoConsole->setMaximumBlockCount(0);
    memoConsole->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memoConsole);

    WindowPlacement::moveToScreenTopLeft(this);
}

void TformDebug::appendLine(const QString &line) {
    // An empty document holds one empty block, which the first append would fill; the memo's
    // empty start line must stay above the first message.
    if (m_blankStartLine && memoConsole->document()->isEmpty())
        memoConsole->appendPlainText(QStringLiteral("\n") + line);
    else
        memoConsole->appendPlainText(line);
    m_blankStartLine = false;
    // Keep the view at the start of the newest line rather than at the end of a long one,
    // unless the user is typing in the memo.
    if (!memoConsole->hasFocus()) {
        QTextCursor cursor = memoConsole->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        memoConsole->setTextCursor(cursor);
    }
}

QStringList TformDebug::lines() const {
    if (memoConsole->document()->isEmpty())
        return m_blankStartLine ? QStringList{QString()} : QStringList();
    return memoConsole->toPlainText().split(QLatin1Char('\n'));
}

void TformDebug::memoConsoleDblClick() {
    memoConsole->clear();
    m_blankStartLine = false;
}

bool TformDebug::eventFilter(QObject *watched, QEvent *event) {
    if (watched == memoConsole->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        memoConsoleDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
