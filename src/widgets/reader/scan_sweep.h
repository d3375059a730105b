#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// The busy animation of the picker area: a faint tint, a band and a line that
// sweep up and down, and four corner brackets, clipped to rounded corners.
// It ignores the pointer; the animation runs from construction until the
// control goes away.
class ScanSweep : public QWidget {
    Q_OBJECT
public:
    // One sweep from top to bottom (and back again) takes this long.
    static constexpr int kSweepMs = 1400;

    explicit ScanSweep(double cornerRadius = 18, QWidget* parent = nullptr);

    double cornerRadius() const { return m_radius; }
    // The animation's position, 0 (top) to 1 (bottom), before easing.
    double controllerValue() const;
    // The eased position the painter draws.
    double progress() const;

    // The ease-in-out curve of the sweep (slow at both ends).
    static double ease(double t);
    // Where the line lies for an eased progress: from 8 % to 92 % of the height.
    static double lineY(double progress, double height);
    // Paints one frame over `size` in `color` (the theme's primary colour).
    static void paintSweep(QPainter& painter, const QSizeF& size, double progress, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QVariantAnimation* m_controller;
};
