#pragma once

#include <QWidget>

class QVariantAnimation;

// The dark-mode switch: a sky-coloured pill with a sun knob (light) or a
// night-sky pill with a moon knob (dark). It does not flip itself: a tap
// reports the requested value through changeRequested(), and the switch shows
// whatever its owner passes back through setDark(); the knob's travel and spin
// are animated.
class SunMoonSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;

    explicit SunMoonSwitch(bool isDark, double size = 24, QWidget* parent = nullptr);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    double baseSize() const { return m_size; }

    // Track width W (the scaled base size times 2.2, or 1.8 in windows
    // narrower than 400) and height H = 0.45 W.
    double trackWidth() const;
    double trackHeight() const { return 0.45 * trackWidth(); }
    // 0 (light) to 1 (dark); runs between them when the value changes.
    double animationValue() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A tap asks for the opposite of isDark().
    void changeRequested(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Room around the track for the overhanging knob and the shadows.
    double margin() const;
    void updateMargins();
    void paintTrack(QPainter& p, const QRectF& track, double w, double h);
    void paintKnob(QPainter& p, const QRectF& content, double w, double h);

    bool m_dark;
    double m_size;
    double m_value;
    QVariantAnimation* m_animation;
};
