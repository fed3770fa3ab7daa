#pragma once

#include <QWidget>

// A rocker switch with a picture for each state. It reports only real changes, so a
// handler can send a power command for every signal it gets.
class OnOffSwitch : public QWidget {
    Q_OBJECT
  public:
    explicit OnOffSwitch(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override;

  signals:
    void switchedOn();
    void switchedOff();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    bool m_on = false;
    bool m_pressed = false;
};
