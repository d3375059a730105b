#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// Soft shadows behind painted shapes: the shape grown by `spread`, moved by
// `offset`, filled with the colour and blurred over about `blur` logical pixels.
class SoftShadow {
public:
    SoftShadow() = delete;

    static void paint(QPainter& painter, const QPainterPath& shape, const QColor& color, double blur, double spread = 0,
                      QPointF offset = QPointF());
    // The same for a rounded rectangle.
    static void paintRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double blur,
                                 double spread = 0, QPointF offset = QPointF());
};
