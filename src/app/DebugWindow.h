#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

// The Command Window: a running log of status messages, board text lines and charger
// actions. It starts with one empty line and collects lines whether it is shown or not;
// only a double-click clears it.
class TformDebug : public QWidget {
    Q_OBJECT
  public:
    explicit TformDebug(QWidget *parent = nullptr);

    void appendLine(const QString &line);
    QStringList lines() const;

    QPlainTextEdit *memoConsole = nullptr;

  public slots:
    void memoConsoleDblClick();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The memo still shows its empty start line: nothing appended or cleared yet.
    bool m_blankStartLine = true;
};
