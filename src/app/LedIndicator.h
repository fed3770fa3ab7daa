#pragma once

#include <QColor>
#include <QWidget>

// A round status lamp: its own colour when lit, silver when dark.
class LedIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit LedIndicator(const QColor &onColor, QWidget *parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QColor colorOn() const { return m_colorOn; }
    QColor currentColor() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor m_colorOn;
    bool m_lit = false;
};
