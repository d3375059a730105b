#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <QWidget>
#include <functional>

#include "models/qr_shapes.h"

// A drawing of one shape: the size it takes in a layout and how to paint it in a
// box of that size at the origin (some drawings reach a little past that box).
struct QRShapeDrawing {
    QSizeF size;
    bool centred = false; // drawn centred in whatever space it is given
    std::function<void(QPainter&)> paint;

    // Paints the drawing with its box's top-left at `topLeft`.
    void paintAt(QPainter& painter, QPointF topLeft) const;
    // Paints the drawing centred in `space`.
    void paintCentred(QPainter& painter, const QRectF& space) const;
};

// A small view showing one shape drawing. A fixed-size drawing keeps its own size; a
// centred drawing expands and stays centred in the space the layout gives it.
class QRShapePreview : public QWidget {
    Q_OBJECT
public:
    explicit QRShapePreview(QRShapeDrawing drawing, QWidget* parent = nullptr);

    const QRShapeDrawing& drawing() const { return drawing_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRShapeDrawing drawing_;
};

// Previews of the module, eye-frame and eye-ball shapes for the style pickers and
// summaries. Pure: the same arguments give the same drawing. Sizes are logical pixels.
class QRShapeBuilders {
public:
    QRShapeBuilders() = delete;

    // At the preview's own size (smaller than `size` for some shapes), not padded.
    static QRShapePreview* buildBoxShape(QRBoxShape shape, const QColor& color, double size, QWidget* parent = nullptr);
    // An outline in a `size` x `size` box.
    static QRShapePreview* buildEyeFrameShape(QREyeFrameShape shape, const QColor& color, double size,
                                              QWidget* parent = nullptr);
    // Drawn at 0.68 of `size`, centred in the space given.
    static QRShapePreview* buildEyeBallShape(QREyeBallShape shape, const QColor& color, double size,
                                             QWidget* parent = nullptr);

    static QRShapeDrawing boxShapeDrawing(QRBoxShape shape, const QColor& color, double size);
    static QRShapeDrawing eyeFrameShapeDrawing(QREyeFrameShape shape, const QColor& color, double size);
    static QRShapeDrawing eyeBallShapeDrawing(QREyeBallShape shape, const QColor& color, double size);
};
