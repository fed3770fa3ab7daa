#include "CurrentWarning.h"

#include "WindowPlacement.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

namespace {
constexpr int kWidth = 444;
constexpr int kHeight = 195;
// The memo takes the top 137 pixels, which leaves 58 for the button.
constexpr int kMemoHeight = 137;

// The trailing blanks are part of the text as it was worded.
const QStringList kWarningLines = {
    QStringLiteral("!! WARNING !!"),
    QStringLiteral("Entering an incorrect charging current could cause "),
    QStringLiteral("the battery to \"rapidly disassemble\" and/or catch "),
    QStringLiteral("fire.  Never enter a charging current value greater "),
    QStringLiteral("than the listed capacity of the battery."),
};
} // namespace

TformCurrentWarning::TformCurrentWarning(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("formCurrentWarning"));
    setWindowTitle(QStringLiteral("Enter Charge Current"));
    setFixedSize(kWidth, kHeight);

    memoWarning = new QPlainTextEdit(this);
    memoWarning->setObjectName(QStringLiteral("memoWarning"));
    memoWarning->setAccessibleName(QStringLiteral("Warning"));
    memoWarning->setGeometry(0, 0, kWidth, kMemoHeight);
    memoWarning->setReadOnly(true);
    memoWarning->setFocusPolicy(Qt::NoFocus);
    memoWarning->setFrameShape(QFrame::NoFrame);
    memoWarning->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoWarning->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoWarning->setTextInteractionFlags(Qt::NoTextInteraction);
    // Its own sheet, so no application look can soften the warning's colours.
    memoWarning->setStyleSheet(QStringLiteral("QPlainTextEdit#memoWarning {"
                                              " background-color: #a6caf0; color: #ff0000;"
                                              " font-family: Arial; font-weight: bold;"
                                              " font-size: 15px; border: none;"
                                              " padding-top: 20px; }"));
    // A plain-text memo aligns by the document's text option, not by block formats.
    QTextOption centred = memoWarning->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    memoWarning->document()->setDefaultTextOption(centred);
    memoWarning->setPlainText(kWarningLines.join(QLatin1Char('\n')));

    btnAcknowledge = new QPushButton(QStringLiteral("Acknowledge Warning"), this);
    btnAcknowledge->setObjectName(QStringLiteral("btnAcknowledge"));
    btnAcknowledge->setFixedSize(200, 34);
    btnAcknowledge->move((kWidth - 200) / 2, kMemoHeight + (kHeight - kMemoHeight - 34) / 2);
    btnAcknowledge->setDefault(true);

    // The memo cannot take the focus, so a screen reader would go straight to the button:
    // the warning is the dialog's description, spoken with the dialog, and the button's, spoken
    // where a reader presents only the focused control.
    const QString spoken = kWarningLines.join(QLatin1Char(' ')).simplified();
    setAccessibleDescription(spoken);
    btnAcknowledge->setAccessibleDescription(spoken);
    connect(btnAcknowledge, &QPushButton::clicked, this, &TformCurrentWarning::btnAcknowledgeClick);
}

QStringList TformCurrentWarning::lines() const {
    QStringList result;
    // Each line break in the plain text starts a new block, so walking the blocks gives back the
    // five warning lines, trailing blanks included.
    for (QTextBlock block = memoWarning->document()->begin(); block.isValid(); block = block.next())
        result << block.text();
    return result;
}

// Escape ends a QDialog with Rejected instead, so a caller can tell an acknowledged warning from a
// dismissed one by the result.
void TformCurrentWarning::btnAcknowledgeClick() { accept(); }

void TformCurrentWarning::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the dialog then stays where the user had it.
    if (!event->spontaneous()) {
        WindowPlacement::centreOnScreen(this);
        btnAcknowledge->setFocus();
    }
}
