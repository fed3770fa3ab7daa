#pragma once

#include <QStatusBar>
#include <QString>
#include <array>

class QLabel;

// A status bar with two modes: one text across the whole bar, or two panels (panel 0 of a
// fixed width, panel 1 to the right end). Panel texts may be set in either mode; they show
// once the bar is in panel mode. Like the platform's status bars it uses the system font,
// not the window's.
class StatusBar : public QStatusBar {
    Q_OBJECT
  public:
    static constexpr int Panel0Width = 260;
    static constexpr int PanelCount = 2;

    explicit StatusBar(QWidget *parent = nullptr);

    bool isSimplePanel() const { return m_simple; }
    void setSimplePanel(bool simple);

    QString simpleText() const;
    void setSimpleText(const QString &text);

    // Out-of-range panel numbers are ignored (read as empty).
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    static constexpr int Gap = 2;

    QLabel *m_simpleLabel;
    std::array<QLabel *, PanelCount> m_panels;
    bool m_simple = true;
};
