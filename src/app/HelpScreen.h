#pragma once

#include <QWidget>

class QLabel;
class QTextBrowser;
class QToolButton;

// The help window: shows Help.html from the program folder, read afresh each time the
// window comes up, so an updated page is seen without restarting.
class TformHelp : public QWidget {
    Q_OBJECT
  public:
    explicit TformHelp(QWidget *parent = nullptr);

    // F1: brings the window up; when it is already shown it only comes to the front.
    void showHelp();

    QLabel *imgLogo = nullptr;
    QLabel *labelTitle = nullptr;
    QToolButton *sbtnClose = nullptr;
    QTextBrowser *WebBrowser1 = nullptr;

  public slots:
    void sbtnCloseClick();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void describeSelectedLink();
    void FormShow();
    void fitTitle(int available);
};
