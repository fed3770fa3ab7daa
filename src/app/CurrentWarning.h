#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The safety warning the user must acknowledge before entering a charge current.
class TformCurrentWarning : public QDialog {
    Q_OBJECT
  public:
    explicit TformCurrentWarning(QWidget *parent = nullptr);

    // The warning as shown, one entry per line.
    QStringList lines() const;

    QPlainTextEdit *memoWarning = nullptr;
    QPushButton *btnAcknowledge = nullptr;

  public slots:
    void btnAcknowledgeClick();

  protected:
    void showEvent(QShowEvent *event) override;
};
