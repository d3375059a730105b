#pragma once

#include <QRgb>
#include <QWidget>
#include <functional>

#include "core/theme/base_theme.h"
#include "widgets/design/color_picker_math.h"

class QLineEdit;

// Painters of the colour picker, plain QPainter work on a rectangle.
namespace ColorPickerPaint {
// White-to-hue left to right, transparent-to-black top to bottom, and the marker at (s, 1 - v).
void svBox(QPainter& p, const QRectF& box, QRgb pureHue, double s, double v);
// The 37 pure hues 0, 10 .. 360 left to right, marker at hue / 360.
void hueStrip(QPainter& p, const QRectF& strip, double hue);
// Checkerboard under the pure hue from transparent to opaque, marker at alpha.
void alphaStrip(QPainter& p, const QRectF& strip, QRgb pureHue, double alpha);
} // namespace ColorPickerPaint

// The compact colour picker: saturation-value box with the current colour beside it, hue
// strip, alpha strip, hexadecimal field and 13 presets. Every change made by the user is
// reported at once; the colour given at construction is read once.
class MiniColorPicker : public QWidget {
    Q_OBJECT
public:
    MiniColorPicker(const ThemeData& theme, QRgb color, std::function<void(QRgb)> onChanged, QWidget* parent = nullptr);

    QRgb color() const { return ColorPickerMath::toColor(m_hsva); }
    const ColorPickerMath::Hsva& state() const { return m_hsva; }
    bool hexError() const { return m_hexError; }
    QLineEdit* hexField() const { return m_hex; }

    // Where the parts lie, in the picker's coordinates.
    QRectF svBoxRect() const;
    QRectF swatchRect() const;
    QRectF hueStripRect() const;
    QRectF alphaStripRect() const;
    QRectF presetRect(int index) const;
    // The preset equal to the current colour, or -1.
    int selectedPreset() const;

    QSize sizeHint() const override { return {356, 268}; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag {
        none,
        box,
        hue,
        alpha
    };
    void dragTo(QPointF at);
    void emitColor();
    void onHexEdited(const QString& text);
    void setHexError(bool error);
    double boxH() const;
    double stripH() const;
    double contentWidth() const;

    ThemeData m_theme;
    std::function<void(QRgb)> m_onChanged;
    ColorPickerMath::Hsva m_hsva;
    bool m_hexError = false;
    QLineEdit* m_hex;
    QWidget* m_hexDot;
    Drag m_drag = Drag::none;
};
