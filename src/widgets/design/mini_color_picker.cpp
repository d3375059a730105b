/*
 * Implements the compact colour picker around one HSVA state: the saturation-value box, hue strip,
 * alpha strip, presets and hexadecimal field all write to it, and painting reads from it. The
 * rectangle of each part is computed on demand from the widget size, so painting and hit testing
 * use the same geometry. A press picks the part under the pointer, and further moves map the
 * pointer into that part's value until the button is released. Each drag step or preset tap
 * rewrites the hex text, clears the error look and reports the colour through the callback. Typed
 * hex text updates the state but leaves the field's text as typed.
 */
#include "widgets/design/mini_color_picker.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "ui/control_style.h"
#include "widgets/design/sheet_cells.h"

using namespace ColorPickerMath;

namespace {

// Width of the current-colour swatch right of the box; kBoxGap separates the two, and kHexHeight
// and kPresetHeight are the heights of the hex field and the preset row.
constexpr double kSwatchWidth = 40;
constexpr double kBoxGap = 8;
constexpr double kHexHeight = 34;
constexpr double kPresetHeight = 22;
// Free space around the parts, so markers at an edge of the box or the hue strip show whole.
constexpr double kInset = 8;

// White disc with a faint one-pixel outline at the marker position; the outline separates it from
// white or pale parts of a strip.
void stripMarker(QPainter& p, QPointF centre, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 38), 1));
    p.drawEllipse(centre, radius, radius);
}

// The small circle of the current colour at the end of the hexadecimal field.
class HexDot : public QWidget {
public:
    HexDot(const QColor& outline, QWidget* parent)
        : QWidget(parent)
        , m_outline(outline)
    {
        // The 24-pixel size matches the right text margin and the offset that resizeEvent uses to
        // place the dot; mouse events pass through to the line edit underneath.
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(QRgb c)
    {
        m_color = QColor::fromRgba(c);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(atOpacity(m_outline, 0.3), 1));
        p.setBrush(m_color);
        // Inset by half a pixel so the one-pixel outline lies inside the widget and is not
        // clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_outline;
    QColor m_color;
};

} // namespace

namespace ColorPickerPaint {

// A horizontal white-to-hue fill gives saturation, and a transparent-to-black fill over it gives
// value, both under a rounded clip. The marker is a white ring of radius 7 around a disc of radius
// 5 in the picked colour.
void svBox(QPainter& p, const QRectF& box, QRgb pureHue, double s, double v)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    QLinearGradient across(box.topLeft(), box.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromRgba(pureHue));
    p.fillRect(box, across);
    QLinearGradient down(box.topLeft(), box.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(box, down);
    p.restore();

    // s is measured from the left and v from the bottom, so value 1 is the top edge; in a 200 x
    // 100 box, s = 0.25 and v = 0.8 put the marker 50 from the left and 20 from the top.
    const QPointF at(box.left() + s * box.width(), box.top() + (1 - v) * box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(at, 7, 7);
    p.setPen(Qt::NoPen);
    // The disc shows the colour at full alpha, with the hue read back from the pure hue passed in.
    p.setBrush(QColor::fromRgba(toColor({fromColor(pureHue).h, s, v, 1})));
    p.drawEllipse(at, 5, 5);
    p.restore();
}

void hueStrip(QPainter& p, const QRectF& strip, double hue)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(strip.topLeft(), strip.topRight());
    // 37 stops, one every 10 degrees from 0 to 360, with stop i at i / 36 of the width, so the
    // gradient follows the hue circle closely.
    for (int i = 0; i <= 36; ++i)
        g.setColorAt(i / 36.0, QColor::fromRgba(pureHue(i * 10.0)));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    const double r = strip.height() / 2;
    p.drawRoundedRect(strip, r, r);
    // Hue 180 puts the marker at the middle; a radius one less than half the height keeps the
    // marker inside the strip.
    stripMarker(p, QPointF(strip.left() + hue / 360 * strip.width(), strip.center().y()), r - 1);
    p.restore();
}

void alphaStrip(QPainter& p, const QRectF& strip, QRgb hueColor, double alpha)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = strip.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(strip, r, r);
    p.setClipPath(clip);
    // Squares of half the strip height, two rows, with columns added until the width is covered;
    // the rounded clip trims the last column and the ends. Parity of column plus row alternates
    // white and grey.
    const double side = strip.height() / 2;
    for (int c = 0; c * side < strip.width(); ++c)
        for (int row = 0; row < 2; ++row)
            p.fillRect(QRectF(strip.left() + c * side, strip.top() + row * side, side, side),
                       (c + row) % 2 == 1 ? QColor(Qt::white) : QColor(0xCC, 0xCC, 0xCC));
    // The same hue runs from alpha 0 to opaque, so the checkerboard shows through on the left and
    // is hidden on the right.
    QColor from = QColor::fromRgba(hueColor);
    from.setAlpha(0);
    QLinearGradient g(strip.topLeft(), strip.topRight());
    g.setColorAt(0, from);
    g.setColorAt(1, QColor::fromRgba(hueColor));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(strip, r, r);
    stripMarker(p, QPointF(strip.left() + alpha * strip.width(), strip.center().y()), r - 1);
    p.restore();
}

} // namespace ColorPickerPaint

MiniColorPicker::MiniColorPicker(const ThemeData& theme, QRgb color, std::function<void(QRgb)> onChanged,
                                 QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_onChanged(std::move(onChanged))
    , m_hsva(fromColor(color))
{
    setObjectName(QStringLiteral("miniColorPicker"));
    // Colour geometry reads the same in every language.
    setLayoutDirection(Qt::LeftToRight);
    const ColorScheme& s = theme.colorScheme;

    m_hex = new QLineEdit(this);
    m_hex->setObjectName(QStringLiteral("hexField"));
    m_hex->setMaxLength(9);
    m_hex->setFont(SheetPaint::monoFont(12, 600));
    m_hex->setText(toHex(color));
    auto* prefix = new QLabel(QStringLiteral("#"), m_hex);
    prefix->setFont(SheetPaint::monoFont(12, 700));
    QPalette pal = prefix->palette();
    pal.setColor(QPalette::WindowText, s.secondary);
    prefix->setPalette(pal);
    // The prefix is measured in its own font so the left text margin (its width plus 2) starts the
    // text just after the '#'; the right margin keeps 24 for the dot and 4 of space.
    const int prefixWidth = int(std::ceil(QFontMetricsF(prefix->font()).horizontalAdvance(QLatin1Char('#'))));
    prefix->setGeometry(10, 0, prefixWidth, int(kHexHeight));
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hex->setTextMargins(prefixWidth + 2, 0, 24 + 4, 0);
    // The hexError dynamic property selects the error border; style sheets read properties only
    // when a widget is polished, so setHexError repolishes the field.
    m_hex->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 8px 10px;"
                                        " background: transparent; color: %2; }"
                                        "QLineEdit:focus { border: 2px solid %3; }"
                                        "QLineEdit[hexError=\"true\"] { border: 1px solid %4; }"
                                        "QLineEdit[hexError=\"true\"]:focus { border: 2px solid %4; }")
                             .arg(ControlStyle::cssColor(s.outline), ControlStyle::cssColor(s.onSurface),
                                  ControlStyle::cssColor(s.primary), ControlStyle::cssColor(s.error)));
    auto* dot = new HexDot(s.outline, m_hex);
    dot->setColor(color);
    m_hexDot = dot;
    connect(m_hex, &QLineEdit::textEdited, this, &MiniColorPicker::onHexEdited);
    // The property is still unset here, so this call always sets and polishes it once.
    setHexError(false);
}

double MiniColorPicker::boxH() const { return boxHeight(height() - kInset); }
double MiniColorPicker::stripH() const { return stripHeight(height() - kInset); }

QSize MiniColorPicker::minimumSizeHint() const
{
    // Adds the parts from the top with a 70-pixel box and 12-pixel strips: 8 + 70 + 6 + 12 + 5 +
    // 12 + 6 + 34 + 6 + 22 = 181.
    const double h = kInset + 70 + 6 + 12 + 5 + 12 + 6 + kHexHeight + 6 + kPresetHeight;
    return {160, int(std::ceil(h))};
}

double MiniColorPicker::contentWidth() const { return width() - 2 * kInset; }

QRectF MiniColorPicker::svBoxRect() const
{
    // For a 356-wide picker the content is 340 wide and the box 340 - 40 - 8 = 292.
    return QRectF(kInset, kInset, contentWidth() - kSwatchWidth - kBoxGap, boxH());
}

QRectF MiniColorPicker::swatchRect() const
{
    return QRectF(kInset + contentWidth() - kSwatchWidth, kInset, kSwatchWidth, boxH());
}

QRectF MiniColorPicker::hueStripRect() const { return QRectF(kInset, kInset + boxH() + 6, contentWidth(), stripH()); }

QRectF MiniColorPicker::alphaStripRect() const
{
    return QRectF(kInset, hueStripRect().bottom() + 5, contentWidth(), stripH());
}

QRectF MiniColorPicker::presetRect(int index) const
{
    // The preset row sits below the alpha strip, the hex field and two 6-pixel gaps. Each preset
    // gets an equal slot and a circle of slot minus 3, at most 22, centred in it: with 340 pixels
    // and 13 presets a slot is about 26.2 and the diameter 22.
    const double top = alphaStripRect().bottom() + 6 + kHexHeight + 6;
    const double slot = contentWidth() / double(kPresets.size());
    const double d = std::min(slot - 3, kPresetHeight);
    return QRectF(kInset + index * slot + (slot - d) / 2, top + (kPresetHeight - d) / 2, d, d);
}

int MiniColorPicker::selectedPreset() const
{
    // Exact QRgb comparison including alpha; with duplicate presets the first one matching wins.
    const QRgb c = color();
    for (size_t i = 0; i < kPresets.size(); ++i)
        if (kPresets[i] == c)
            return int(i);
    return -1;
}

void MiniColorPicker::resizeEvent(QResizeEvent*)
{
    // The hex field is a child widget, so it is placed on each resize, 6 below the alpha strip and
    // rounded to whole pixels.
    const int top = int(std::lround(alphaStripRect().bottom() + 6));
    m_hex->setGeometry(int(kInset), top, int(contentWidth()), int(kHexHeight));
    // The dot sits 24 + 4 + 1 from the field's right edge and (34 - 24) / 2 = 5 from its top.
    m_hexDot->move(m_hex->width() - 24 - 4 - 1, (int(kHexHeight) - 24) / 2);
}

void MiniColorPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Box and strips are painted from the HSVA state; the swatch and the preset selection use the
    // RGBA colour it converts to.
    const QRgb hue = pureHue(m_hsva.h);
    const QColor current = QColor::fromRgba(color());
    ColorPickerPaint::svBox(p, svBoxRect(), hue, m_hsva.s, m_hsva.v);

    const QRectF swatch = swatchRect();
    // The shadow takes the current colour and fades with its alpha: a half-transparent colour
    // gives a shadow at 0.175 opacity.
    SheetPaint::softShadow(p, swatch, 8, atOpacity(current, 0.35 * current.alphaF()), QPointF(0, 2), 6);
    p.setPen(QPen(atOpacity(m_theme.colorScheme.outline, 0.25), 1));
    p.setBrush(current);
    p.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    ColorPickerPaint::hueStrip(p, hueStripRect(), m_hsva.h);
    ColorPickerPaint::alphaStrip(p, alphaStripRect(), hue, m_hsva.a);

    const int selected = selectedPreset();
    for (size_t i = 0; i < kPresets.size(); ++i) {
        const QRectF r = presetRect(int(i));
        p.setPen(QPen(atOpacity(m_theme.colorScheme.outline, 0.3), 1));
        p.setBrush(QColor::fromRgba(kPresets[i]));
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        if (int(i) == selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(m_theme.colorScheme.primary, 2));
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
        }
    }
}

// Only the left button acts. The box is tested first, then the hue strip, then the alpha strip; a
// hit starts a drag and applies the press point at once.
void MiniColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    if (svBoxRect().contains(at))
        m_drag = Drag::box;
    else if (hueStripRect().contains(at))
        m_drag = Drag::hue;
    else if (alphaStripRect().contains(at))
        m_drag = Drag::alpha;
    else
        m_drag = Drag::none;
    if (m_drag != Drag::none) {
        dragTo(at);
        return;
    }
    for (size_t i = 0; i < kPresets.size(); ++i) {
        // Hit areas reach 1.5 pixels beyond each drawn circle.
        if (presetRect(int(i)).adjusted(-1.5, -1.5, 1.5, 1.5).contains(at)) {
            const QRgb preset = kPresets[i];
            // The state takes the preset, and the text shows the colour converted back from that
            // state; the callback gets the preset value itself.
            m_hsva = fromColor(preset);
            m_hex->setText(toHex(color()));
            setHexError(false);
            update();
            if (m_onChanged)
                m_onChanged(preset);
            return;
        }
    }
}

void MiniColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    // A move does something only after a press on one of the three parts and while the left button
    // is still held.
    if (m_drag != Drag::none && (event->buttons() & Qt::LeftButton))
        dragTo(event->position());
}

void MiniColorPicker::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::none; }

void MiniColorPicker::dragTo(QPointF at)
{
    switch (m_drag) {
    case Drag::box: {
        const QRectF box = svBoxRect();
        // Pointer positions are clamped to the box, so dragging past an edge pins s or v to 0 or
        // 1; y is inverted so the top edge is value 1.
        m_hsva.s = std::clamp((at.x() - box.left()) / box.width(), 0.0, 1.0);
        m_hsva.v = 1 - std::clamp((at.y() - box.top()) / box.height(), 0.0, 1.0);
        break;
    }
    case Drag::hue:
        // The hue scales the strip's width to 0 through 360, clamped at both ends.
        m_hsva.h = std::clamp((at.x() - hueStripRect().left()) / hueStripRect().width() * 360, 0.0, 360.0);
        break;
    case Drag::alpha:
        m_hsva.a = std::clamp((at.x() - alphaStripRect().left()) / alphaStripRect().width(), 0.0, 1.0);
        break;
    // No part was pressed, so nothing is reported.
    case Drag::none:
        return;
    }
    emitColor();
}

void MiniColorPicker::emitColor()
{
    const QRgb c = color();
    // Rewriting the text does not fire textEdited, which only user edits emit, so no feedback
    // through onHexEdited.
    m_hex->setText(toHex(c));
    setHexError(false);
    update();
    if (m_onChanged)
        m_onChanged(c);
}

void MiniColorPicker::onHexEdited(const QString& text)
{
    // A colour updates the state and reports it without touching the text; invalid text only turns
    // on the error look, leaving the state and callback alone; empty text changes nothing, not
    // even an earlier error look.
    const HexParse parsed = parseHex(text);
    switch (parsed.kind) {
    case HexParse::Colour:
        m_hsva = fromColor(parsed.color);
        setHexError(false);
        update();
        if (m_onChanged)
            m_onChanged(parsed.color);
        break;
    case HexParse::Invalid:
        setHexError(true);
        break;
    case HexParse::Empty:
        break;
    }
}

void MiniColorPicker::setHexError(bool error)
{
    m_hexError = error;
    // The dot is recoloured from the current state on every call, even when the error flag does
    // not change.
    static_cast<HexDot*>(m_hexDot)->setColor(color());
    // Repolishing is skipped when the property already holds this value.
    if (m_hex->property("hexError").toBool() == error && m_hex->property("hexError").isValid())
        return;
    m_hex->setProperty("hexError", error);
    m_hex->style()->unpolish(m_hex);
    m_hex->style()->polish(m_hex);
}
