#pragma once

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "widgets/design/qr_designer_inputs.h"

class QToolButton;

// The preview box at the top of the design panel, painted in one piece: while no rendered
// design exists a state overlay (rendering, or waiting for content); once it exists the
// before-and-after split, the picture on the left of a line the user drags and the design on
// its right. The split position belongs to the host: a press or drag reports the new split,
// and the view shows it when the host hands it back. The geometry stays left to right in
// every language: left and right are sides of the picture.
class DesignComparisonView : public QWidget {
    Q_OBJECT
public:
    // Room the position button takes past the box's bottom-right corner.
    static constexpr int kButtonOverhang = 6;
    static constexpr int kPositionButtonSize = 32;

    explicit DesignComparisonView(QWidget* parent = nullptr);

    void setInputs(const QRDesignerInputs& inputs, bool optionsExpanded);
    void setOnSplitChanged(std::function<void(double)> onSplit) { m_onSplit = std::move(onSplit); }
    void setOnPositionTap(std::function<void()> onTap) { m_onPositionTap = std::move(onTap); }

    // The framed box and the comparison area inside it (the same rectangle), in this widget.
    QRect boxRect() const;
    bool showsSplit() const { return !m_after.isNull(); }
    double split() const { return m_split; }
    QColor controlColor() const;
    QToolButton* positionButton() const { return m_positionButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize boxSize() const;
    void reportSplit(double x);
    void paintOverlay(QPainter& p, const QRectF& area);
    void paintSplit(QPainter& p, const QRectF& area);
    void paintLabel(QPainter& p, const QRectF& area, const QString& text, bool before);
    void placeButton();

    QByteArray m_beforeBytes;
    QByteArray m_afterBytes;
    QByteArray m_pickedBytes;
    QImage m_before;
    QImage m_picked;
    QImage m_after;
    QImage m_afterPlated; // m_after on a light plate where it is transparent
    bool m_processing = false;
    bool m_canPosition = false;
    QPointF m_offset{0.5, 0.5};
    double m_scale = 0.25;
    std::optional<QSize> m_imageSize;
    double m_split = 0.5;
    bool m_expanded = false;
    int m_spinAngle = 0;
    QTimer m_spinTimer;
    QToolButton* m_positionButton;
    QColor m_buttonColor;
    std::function<void(double)> m_onSplit;
    std::function<void()> m_onPositionTap;
};
