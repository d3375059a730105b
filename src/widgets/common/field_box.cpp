/*
 * Paints the field frame and the label itself, and lays out a leading icon, the editor and the
 * trailing buttons in one horizontal row. The row's top margin leaves a strip for the floated
 * label. The label is not a widget. paintEvent blends its position, point size and height between
 * the resting spot over the editor and the top edge, using m_float, a value from 0 to 1 that
 * updateFloat sets directly or animates. The editor's focus reaches the box through the event
 * filter installed in setEditor, and the filled state comes from the owner through setFilled.
 * Either one re-targets the float. Until setEditor runs, only the frame is painted.
 */
#include "widgets/common/field_box.h"
#include "core/material_icon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>

namespace {
// These set the floated label's top in widget coordinates and its size relative to the editor
// font: a 12 pt editor font gives a 9 pt floated label.
constexpr int kFloatedLabelTop = 6;
constexpr qreal kFloatedLabelScale = 0.75;
constexpr int kTopPadding = 22; // room for the floated label
constexpr int kBottomPadding = 6;
} // namespace

FieldBox::FieldBox(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_icon(new QLabel(this))
    , m_trailing(new QHBoxLayout())
    , m_floatAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    // The margins are left 12, top kTopPadding, right 6 and bottom kBottomPadding. The row's
    // widgets sit below the strip where the floated label is painted.
    m_row->setContentsMargins(12, kTopPadding, 6, kBottomPadding);
    m_row->setSpacing(8);
    m_icon->setObjectName(QStringLiteral("leadingIcon"));
    m_icon->hide();
    m_row->addWidget(m_icon, 0, Qt::AlignTop);
    m_trailing->setSpacing(0);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_row->addLayout(m_trailing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The label glides between its two places the way input decorations do.
    m_floatAnimation->setDuration(167);
    m_floatAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step stores the value and repaints. The label is painted from m_float, so no
    // layout change is needed.
    connect(m_floatAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_float = v.toReal();
        update();
    });
}

void FieldBox::setEditor(QWidget* editor, bool multiLine)
{
    m_editor = editor;
    m_multiLine = multiLine;
    // Index 1 places the editor after the leading icon (index 0) and before the trailing layout.
    // Stretch 1 gives it the spare width.
    m_row->insertWidget(1, editor, 1);
    editor->installEventFilter(this);
    // The focus proxy passes focus given to the box on to the editor. The event filter lets the
    // box follow the editor's focus for the label and the border.
    setFocusProxy(editor);
    // A multi-line editor may grow vertically; a single-line field keeps a fixed height.
    setSizePolicy(QSizePolicy::Expanding, multiLine ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // Snaps the label into place without animation.
    updateFloat(false);
}

void FieldBox::setLabel(const QString& label)
{
    m_label = label;
    update();
}

void FieldBox::setLeadingGlyph(char32_t glyph, const QColor& color, int pixelSize, const QString& fontFamily)
{
    // A zero glyph hides the icon and keeps the previous pixmap.
    if (!glyph) {
        m_icon->hide();
        return;
    }
    if (fontFamily.isEmpty()) {
        m_icon->setPixmap(MaterialIcon::pixmap(glyph, color, pixelSize, devicePixelRatioF()));
    } else {
        const qreal dpr = devicePixelRatioF();
        // qMax keeps a zero or negative size from giving an empty pixmap. The icon label still
        // gets the unclamped pixelSize.
        const int side = qMax(1, pixelSize);
        // The pixmap is allocated in device pixels and tagged with the ratio so it paints at side
        // logical pixels. For example, side 24 at ratio 2 gives a 48×48 image.
        QPixmap pm(QSize(side, side) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Brand marks fill less of their square than Material icons.
        MaterialIcon::paint(p, QRectF(0, 0, side, side), IconGlyph{glyph, fontFamily}, color, side * 0.9);
        p.end();
        m_icon->setPixmap(pm);
    }
    m_icon->setFixedSize(pixelSize, pixelSize);
    m_icon->show();
}

void FieldBox::setLook(const Look& look)
{
    m_look = look;
    update();
}

void FieldBox::setError(bool hasError)
{
    // Repaints only on a real change.
    if (m_error == hasError)
        return;
    m_error = hasError;
    update();
}

void FieldBox::setFilled(bool filled)
{
    if (m_filled == filled)
        return;
    m_filled = filled;
    // Animates only while visible; a hidden box jumps straight to the new position.
    updateFloat(isVisible());
}

void FieldBox::addTrailing(QToolButton* button) { m_trailing->addWidget(button, 0, Qt::AlignVCenter); }

QToolButton* FieldBox::makeTrailingButton(const QString& objectName)
{
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    // NoFocus keeps a click on the button from taking focus from the editor. Losing focus would
    // lower the label of an empty field and drop the focused border.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(20, 20));
    addTrailing(b);
    return b;
}

bool FieldBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only the editor's focus events are followed. Every event still reaches the editor, because
    // the base filter does not consume it.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // A focus event that does not change the state emits nothing.
        if (focused != m_focused) {
            m_focused = focused;
            updateFloat(isVisible());
            Q_EMIT focusChanged(focused);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FieldBox::changeEvent(QEvent* event)
{
    // The enabled state dims the fill and the label, and the layout direction flips the label's
    // alignment, so both need a repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

void FieldBox::updateFloat(bool animate)
{
    const qreal target = isLabelFloating() ? 1.0 : 0.0;
    m_floatAnimation->stop();
    // stop() comes first so a running animation cannot overwrite the value set here. Adding 1 to
    // both sides lets qFuzzyCompare match at a target of 0, where it would otherwise accept only
    // an exact zero.
    if (!animate || qFuzzyCompare(m_float + 1, target + 1)) {
        m_float = target;
        update();
        return;
    }
    // Starting from the current m_float lets a change reversed mid-flight run back smoothly from
    // where the label is.
    m_floatAnimation->setStartValue(m_float);
    m_floatAnimation->setEndValue(target);
    m_floatAnimation->start();
}

void FieldBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const bool focused = m_focused && isEnabled();
    qreal width = focused ? m_look.focusedBorderWidth : m_look.borderWidth;
    QColor border = m_error ? m_look.errorBorder : (focused ? m_look.focusedBorder : m_look.border);
    // Insetting by half the pen width keeps the whole stroke inside the widget: a 2 px focused
    // border insets the path by 1 px on each side.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_look.radius, m_look.radius);
    QColor fill = m_look.fill;
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    p.fillPath(path, fill);
    p.setPen(QPen(border, width));
    p.drawPath(path);

    if (m_label.isEmpty() || !m_editor)
        return;

    // The label: over the editor's first line while resting, small on the top edge when floated.
    const QRect editorRect = m_editor->geometry();
    QFont restFont = m_editor->font();
    QFont floatFont = restFont;
    floatFont.setPointSizeF(restFont.pointSizeF() * kFloatedLabelScale);
    const QFontMetricsF restMetrics(restFont);
    const QFontMetricsF floatMetrics(floatFont);
    // A multi-line editor rests the label 4 px below its top, on the first line. A single-line
    // editor centres the label on itself.
    const qreal restTop = m_multiLine ? editorRect.top() + 4 : editorRect.center().y() - restMetrics.height() / 2.0;
    // This is a linear blend: with restTop 30 and m_float 0.5, the label's top is 30 + (6 − 30) ×
    // 0.5 = 18.
    const qreal top = restTop + (kFloatedLabelTop - restTop) * m_float;
    QFont font = restFont;
    // The point size and the box height blend the same way, so the text shrinks smoothly to 75%.
    font.setPointSizeF(restFont.pointSizeF() + (floatFont.pointSizeF() - restFont.pointSizeF()) * m_float);
    const qreal height = restMetrics.height() + (floatMetrics.height() - restMetrics.height()) * m_float;

    // When set, floatedLabel takes over past the halfway mark. The error colour, and then the
    // focus colour, override both.
    QColor color = m_float > 0.5 && m_look.floatedLabel.isValid() ? m_look.floatedLabel : m_look.label;
    if (m_error)
        color = m_look.error;
    else if (focused)
        color = m_look.focusedLabel;
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.5f);
    p.setFont(font);
    p.setPen(color);
    const QRectF labelRect(editorRect.left(), top, editorRect.width(), height);
    // visualAlignment turns AlignLeft into right alignment for right-to-left layouts.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignVCenter;
    // The label is elided to the editor's width, so it never runs past the editor.
    const QString text = QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, labelRect.width());
    p.drawText(labelRect, int(align), text);
}
