#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "core/theme/base_theme.h"
#include "widgets/design/qr_shape_builders.h"

class QLabel;
class QSlider;
class QVariantAnimation;

// The cells of the style sheet's grids and rows. None changes the style itself: each
// reports a tap or a value to the callback it was given, synchronously.

// A 0..1 value that follows a target over a short animation (selection changes).
class CellFade : public QObject {
public:
    CellFade(QWidget* owner, int durationMs, double start);
    void setTarget(double target);
    double value() const { return m_value; }

private:
    QWidget* m_owner;
    QVariantAnimation* m_anim;
    double m_value;
    double m_target;
};

// Base of the tappable painted cells: a press and release inside call the tap.
class TapCell : public QWidget {
    Q_OBJECT
public:
    TapCell(const ThemeData& theme, std::function<void()> onTap, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Called for a tap at a local point; the default calls the tap callback.
    virtual void tapped(QPointF at);
    void callTap();

    ThemeData m_theme;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// One shape with its preview and name.
class ShapeCell : public TapCell {
    Q_OBJECT
public:
    ShapeCell(const ThemeData& theme, QRShapeDrawing preview, QString label, bool selected, std::function<void()> onTap,
              QWidget* parent = nullptr);
    void setPreview(QRShapeDrawing preview);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRShapeDrawing m_preview;
    QString m_label;
    bool m_selected;
    CellFade* m_fade;
};

// One halo shape with its icon and name.
class OverlayShapeCell : public TapCell {
    Q_OBJECT
public:
    OverlayShapeCell(const ThemeData& theme, char32_t icon, QString label, bool selected, std::function<void()> onTap,
                     QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_label;
    bool m_selected;
    CellFade* m_fade;
};

// The tab colour, first cell of a shape grid; "Linked" while it follows the body colour.
class ColorCell : public TapCell {
    Q_OBJECT
public:
    ColorCell(const ThemeData& theme, QColor color, bool linked, std::function<void()> onTap,
              QWidget* parent = nullptr);
    void setColor(QColor color, bool linked);
    QColor color() const { return m_color; }
    bool isLinked() const { return m_linked; }
    // Ink of the icon and texts: dark on a light colour (luminance above 0.45), else white.
    QColor inkColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_linked;
};

// One colour of the background tab: swatch, label, hex value while set, clear button.
// Its layout follows its width (a row from 130 px, a column below).
class BgColorRow : public TapCell {
    Q_OBJECT
public:
    BgColorRow(const ThemeData& theme, QString label, char32_t icon, std::function<void()> onTap,
               std::function<void()> onClear, QWidget* parent = nullptr);
    void setColor(QColor color, bool isSet);
    QColor color() const { return m_color; }
    bool isSet() const { return m_set; }
    // The clear button shows while the row is set and has a clear action.
    bool showsClear() const { return m_set && m_onClear; }
    QString hexText() const;
    // Where the clear button is drawn (empty when it is not shown).
    QRectF clearButtonRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void tapped(QPointF at) override;

private:
    QString m_label;
    char32_t m_icon;
    std::function<void()> m_onClear;
    QColor m_color;
    bool m_set = false;
    CellFade* m_fade;
};

// One labelled slider over whole steps with its value chip. The slider position is
// step k of `divisions`; a move reports the step.
class SliderRow : public QWidget {
    Q_OBJECT
public:
    SliderRow(const ThemeData& theme, char32_t icon, QString label, int divisions, std::function<void(int step)> onStep,
              QWidget* parent = nullptr);
    // Puts the slider at step k without reporting and shows the chip text.
    void setState(int step, const QString& valueText);
    QSlider* slider() const { return m_slider; }
    QString valueText() const;

private:
    QSlider* m_slider;
    QLabel* m_chip;
    std::function<void(int)> m_onStep;
    bool m_quiet = false;
};

// The page arrow of the paged grid: visible and active only while enabled.
class NavArrow : public QWidget {
    Q_OBJECT
public:
    NavArrow(const ThemeData& theme, char32_t chevron, std::function<void()> onTap, QWidget* parent = nullptr);
    void setArrowEnabled(bool enabled);
    bool isArrowEnabled() const { return m_enabled; }
    double opacity() const { return m_fade->value(); }
    QSize sizeHint() const override { return {20, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ThemeData m_theme;
    char32_t m_chevron;
    std::function<void()> m_onTap;
    bool m_enabled = false;
    CellFade* m_fade;
};

// Shared drawing helpers of the sheet.
namespace SheetPaint {
// A soft shadow under a rounded rectangle: a few widening layers of `color`.
void softShadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, QPointF offset, double blur);
// The sheet's text font at a pixel size and weight.
QFont font(double pixelSize, int weight = 400);
// The system's fixed-pitch font at a pixel size and weight.
QFont monoFont(double pixelSize, int weight = 400);
// Blends two colours, t = 0 gives `a`.
QColor mix(const QColor& a, const QColor& b, double t);

// The name under a shape cell's picture as it is drawn in `width` px: at 6 px
// (bold when selected) on one line when it fits, else over two lines broken
// at a space; a name that still does not fit is drawn a little smaller (down
// to 4.5 px), and only a name too long even then is cut with an ellipsis.
struct CellLabel {
    QFont font;
    QStringList lines;
};
CellLabel cellLabel(const QString& text, double width, bool selected);
} // namespace SheetPaint
