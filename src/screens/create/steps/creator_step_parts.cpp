/*
 * Builds the small pieces the creator's steps share: a scroll area that fills a step, a themed
 * action button, an image view that keeps its proportions and the create button with its spinner.
 * Colours come from the theme ScreenContext finds for a widget; the action button reads them once
 * when built, the create button at every paint. FittedImageView sizes itself through
 * heightForWidth and paints into the centred rectangle that target() derives from the same width
 * cap. CreatorCreateButton's timer turns the spinner only between setBusy(true) and
 * setBusy(false).
 */
#include "screens/create/steps/creator_step_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/material_icon.h"
#include "qr/render/render_util.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

// The new layout is installed on `step` itself, so the step must not have a layout yet; Qt refuses
// a second one.
QScrollArea* creatorStepScroll(QWidget* step)
{
    auto* outer = new QVBoxLayout(step);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(step);
    // With a resizable widget and no horizontal bar, the content always takes the viewport's width
    // and only scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    return scroll;
}

// The theme is read once here, so a theme change restyles the button only if the step builds it
// again.
QPushButton* creatorActionButton(QWidget* context, char32_t icon, const QString& label, bool outlined, QWidget* parent)
{
    const ThemeData& theme = ScreenContext::theme(context);
    const ColorScheme& s = theme.colorScheme;
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(42);
    b->setIconSize(QSize(16, 16));
    const QColor fill = ControlStyle::filledButtonFill(theme);
    // Outlined: primary text and border on the surface colour, hover tinted with primary at 8%.
    // Filled: onPrimary on the filled-button colour, hover darkened by darker(110).
    if (outlined) {
        b->setIcon(MaterialIcon::icon(icon, s.primary, 16));
        b->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: 1px solid %1;"
                " border-radius: 10px; font-size: 12px; font-weight: 600; padding: 0 12px; text-align: center; }"
                "QPushButton:hover { background: %3; }")
                .arg(ControlStyle::cssColor(s.primary), ControlStyle::cssColor(s.surface),
                     ControlStyle::cssColor(atOpacity(s.primary, 0.08))));
    } else {
        b->setIcon(MaterialIcon::icon(icon, s.onPrimary, 16));
        b->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: none;"
                " border-radius: 10px; font-size: 12px; font-weight: 600; padding: 0 12px; text-align: center; }"
                "QPushButton:hover { background: %3; }")
                .arg(ControlStyle::cssColor(s.onPrimary), ControlStyle::cssColor(fill),
                     ControlStyle::cssColor(fill.darker(110))));
    }
    return b;
}

// ---- FittedImageView -----------------------------------------------------------

FittedImageView::FittedImageView(const QImage& image, int maxSide, int radius, QWidget* parent)
    : QWidget(parent)
    , m_image(render_util::onLightPlate(image))
    , m_maxSide(maxSide)
    , m_radius(radius)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth and the view would keep its sizeHint
    // height at any width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Integer math, truncating. Example: a 400x300 image with maxSide 240 at width 300 gives side 240
// and height 240 * 300 / 400 = 180. A null or zero-width image takes no height.
int FittedImageView::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() <= 0)
        return 0;
    const int side = std::min(width, m_maxSide);
    return side * m_image.height() / m_image.width();
}

QSize FittedImageView::sizeHint() const { return QSize(m_maxSide, heightForWidth(m_maxSide)); }

// The image is scaled to fit inside min(width, maxSide) by the full height, then centred in the
// whole widget. Example: widget 300x180, maxSide 240, image 400x300 gives 240x180 placed at x 30,
// y 0.
QRectF FittedImageView::target() const
{
    if (m_image.isNull())
        return {};
    const QSizeF size =
        QSizeF(m_image.size()).scaled(QSizeF(std::min(width(), m_maxSide), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void FittedImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = target();
    QPainterPath clip;
    clip.addRoundedRect(r, m_radius, m_radius);
    // The rounded clip follows the image's rectangle, not the widget's, so the corners round on
    // the picture itself.
    p.setClipPath(clip);
    p.drawImage(r, m_image);
}

// ---- CreatorCreateButton -------------------------------------------------------

namespace {

// The rect is inset by the stroke so the round-capped pen stays inside it. Qt counts angles in
// sixteenths of a degree; the 270-degree span leaves a 90-degree gap, and the negative start makes
// a growing angle turn clockwise.
void paintArc(QPainter& p, const QRectF& r, const QColor& color, double stroke, int angle)
{
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r.adjusted(stroke, stroke, -stroke, -stroke), -angle * 16, 270 * 16);
}

} // namespace

CreatorCreateButton::CreatorCreateButton(const QString& label, QWidget* parent)
    : QPushButton(label, parent)
    , m_label(label)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("createButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each 16 ms tick advances 8 degrees, so one full turn takes 45 ticks, about 720 ms.
    m_spin->setInterval(16);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void CreatorCreateButton::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling while busy keeps clicks from reaching the button; the timer runs only while busy.
    setEnabled(!busy);
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

// Painting replaces QPushButton's own entirely and draws m_label, so a later setText does not
// change what is shown.
void CreatorCreateButton::paintEvent(QPaintEvent*)
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& s = theme.colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    QColor fill = ControlStyle::filledButtonFill(theme);
    // The hover darkening is skipped when disabled, so a busy button does not react to the mouse.
    if (underMouse() && isEnabled())
        fill = fill.darker(108);
    p.fillPath(path, fill);
    if (hasFocus()) {
        p.setPen(QPen(atOpacity(s.onPrimary, 0.7), 2));
        p.drawPath(path);
    }
    // While busy the 22-pixel spinner is centred and the label is not drawn.
    if (m_busy) {
        const QRectF r(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22);
        paintArc(p, r, s.onPrimary, 2.5, m_angle);
        return;
    }
    QFont f = ScreenContext::font(font(), 16, 700);
    p.setFont(f);
    p.setPen(s.onPrimary);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}
