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
    memoConsole->appendPlainText(line);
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
        return {};
    return memoConsole->toPlainText().split(QLatin1Char('\n'));
}

void TformDebug::memoConsoleDblClick() { memoConsole->clear(); }

bool TformDebug::eventFilter(QObject *watched, QEvent *event) {
    if (watched == memoConsole->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        memoConsoleDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
