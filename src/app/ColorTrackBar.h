#pragma once

#include <QWidget>

// Vertical current slider: the minimum sits at the bottom, and the track is filled from the
// bottom up to the position with a green-to-red gradient, so a higher current looks hotter.
class ColorTrackBar : public QWidget {
    Q_OBJECT
  public:
    explicit ColorTrackBar(QWidget *parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setMinimum(int value);
    void setMaximum(int value);

    int position() const { return m_position; }
    // Positions outside the range and the current position are ignored, so every
    // positionChanged is a real change.
    void setPosition(int value);
    // Moves as a key does: clamped to the range, and followed by steppedByUser when the
    // position changed.
    void moveByUser(int value);

    // Read after the position wherever it is spoken or written out, for example " mA".
    QString valueSuffix() const { return m_valueSuffix; }
    void setValueSuffix(const QString &suffix) { m_valueSuffix = suffix; }

    // The current the panel shows, which a screen reader hears as the slider's value. It
    // follows the position, and an entry beyond the slider's range sets it without moving the
    // slider.
    int shownValue() const { return m_shownValue; }
    void setShownValue(int value);

    QSize sizeHint() const override;

  signals:
    void positionChanged(int position);
    // Emitted after the position change the press caused, so a handler sees the new value.
    void mouseDown(Qt::MouseButton button);
    // A key or the mouse wheel moved the slider; emitted after the positionChanged it caused.
    void steppedByUser();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    QRect trackRect() const;
    int positionAt(int y) const;
    int yOf(int position) const;
    void stepBy(int steps);

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    int m_shownValue = 0;
    bool m_dragging = false;
    QString m_valueSuffix;
};
