#pragma once

#include <QDialog>

#include <functional>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class TformCurrentWarning;

// Entry of a charge current above the slider's range, always behind the safety warning.
// The dialog lives for the whole run, so the spin edit keeps the last value entered.
class TformEnterCurrent : public QDialog {
    Q_OBJECT
  public:
    // apply receives the board's ChargerID and the current in mA; it judges the range itself.
    TformEnterCurrent(TformCurrentWarning *warning, std::function<void(int Charger, int mA)> apply,
                      QWidget *parent = nullptr);

    // Shows the warning first; the dialog opens only once the warning is acknowledged.
    int exec() override;

    // The board ChargerID that the entered value is for.
    int Charger = 0;

    QLabel *imgBattery = nullptr;
    QLabel *labelChargeAmps = nullptr;
    QDoubleSpinBox *spineditChargeAmps = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOK = nullptr;

  public slots:
    void btnOKClick();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    bool FormShow();

    TformCurrentWarning *m_warning;
    std::function<void(int, int)> m_apply;
};
