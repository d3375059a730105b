/*
 * Paints the design panel's preview box and turns presses and drags on it into split positions.
 * setInputs takes the host's state, decodes image bytes only when they change, starts or stops the
 * spinner and shows or hides the position button. paintEvent draws the shadowed frame and, clipped
 * to its rounded inside, either the state overlay or the before-and-after split. Mouse handlers
 * never move the line themselves: reportSplit hands a fraction to the host's callback, and the
 * line moves only when the host returns it through setInputs. The box's size comes from the
 * window's size, so the size hint changes when the options expand.
 */
#include "widgets/design/design_comparison_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "providers/theme_provider.h"
#include "qr/render/image_codec.h"
#include "qr/render/render_util.h"
#include "services/appearance/smart_manager.h"
#include "ui/screen_context.h"
#include "widgets/common/soft_shadow.h"
#include "widgets/design/design_panel_math.h"

namespace {

constexpr double kBoxRadius = 20;
constexpr double kClipRadius = 18;
constexpr int kShadowRoom = 12; // room for the box's shadow inside the widget

// Decodes `bytes` again only when they changed; true when it did.
bool refreshImage(const std::optional<QByteArray>& bytes, QByteArray& cachedBytes, QImage& image)
{
    const QByteArray next = bytes.value_or(QByteArray());
    // Unchanged bytes are skipped unless an earlier decode of non-empty bytes left a null image;
    // then decoding is tried again.
    if (next == cachedBytes && (next.isEmpty() || !image.isNull()))
        return false;
    cachedBytes = next;
    // Bytes that fail to decode give a null image, which showsSplit treats the same as no design.
    image = next.isEmpty() ? QImage() : ImageCodec::tryDecode(next).value_or(QImage());
    return true;
}

QRectF fitRect(QSizeF image, const QRectF& area)
{
    // An image with no size fills the whole area.
    if (image.isEmpty())
        return area;
    // Scaled to fit and centred: a 200x100 image in a 300x300 area becomes 300x150 starting 75 px
    // down.
    const QSizeF size = image.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

} // namespace

DesignComparisonView::DesignComparisonView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("designComparisonView"));
    // Left and right are sides of the picture in every language.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Twelve degrees every 30 ms is one turn in 30 ticks, about 0.9 s.
    m_spinTimer.setInterval(30);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    m_positionButton = new QToolButton(this);
    m_positionButton->setObjectName(QStringLiteral("positionButton"));
    m_positionButton->setCursor(Qt::PointingHandCursor);
    m_positionButton->setFixedSize(kPositionButtonSize, kPositionButtonSize);
    m_positionButton->setIconSize(QSize(18, 18));
    m_positionButton->hide();
    connect(m_positionButton, &QToolButton::clicked, this, [this] {
        // The callback may be unset; a click then does nothing.
        if (m_onPositionTap)
            m_onPositionTap();
    });
}

void DesignComparisonView::setInputs(const QRDesignerInputs& in, bool optionsExpanded)
{
    // The before side shows the template image when there is one, otherwise the picked picture.
    refreshImage(in.templateImageBytes ? in.templateImageBytes : in.pickedImageBytes, m_beforeBytes, m_before);
    refreshImage(in.pickedImageBytes, m_pickedBytes, m_picked);
    // The plated copy is rebuilt only when the design's bytes changed, not on every call.
    if (refreshImage(in.qrImageBytes, m_afterBytes, m_after))
        m_afterPlated = render_util::onLightPlate(m_after);
    m_processing = in.isProcessing;
    m_canPosition = in.canPosition;
    m_offset = in.qrOffset;
    m_scale = in.qrScale;
    m_imageSize = in.imageSize;
    m_split = std::clamp(in.splitPosition, 0.0, 1.0);
    const bool heightChanged = m_expanded != optionsExpanded;
    m_expanded = optionsExpanded;
    // The spinner only runs while the overlay is shown; once a design exists the overlay is not
    // painted and the timer would only cause needless repaints.
    if (m_processing && m_after.isNull())
        m_spinTimer.start();
    else
        m_spinTimer.stop();
    // The button appears only when the code can be positioned and a design is shown.
    m_positionButton->setVisible(m_canPosition && !m_after.isNull());
    const QColor primary = ScreenContext::theme(this).colorScheme.primary;
    // Icon and style sheet are rebuilt only when the primary colour differs; the first call always
    // does, since m_buttonColor starts invalid.
    if (primary != m_buttonColor) {
        m_buttonColor = primary;
        m_positionButton->setIcon(MaterialIcon::icon(MaterialIcon::openWith, Qt::white, 18));
        m_positionButton->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: 2px solid white; border-radius: 16px; }")
                .arg(primary.name()));
    }
    // Only the expanded flag changes the box height, so only it needs a new geometry.
    if (heightChanged)
        updateGeometry();
    placeButton();
    update();
}

QSize DesignComparisonView::boxSize() const
{
    const QWidget* win = window();
    const QSize windowSize = win ? win->size() : QSize(800, 600);
    const int available = std::max(0, width() - 2 * kShadowRoom);
    // Width is 90% of the window's, but no wider than this widget less the shadow room; before the
    // widget has a width, 90% of the window is used. Example: window 1000, widget 500 gives
    // min(900, 476) = 476.
    const int w = std::min(int(0.9 * windowSize.width()), available > 0 ? available : int(0.9 * windowSize.width()));
    // Example: a 700 px window gives a 350 px box collapsed, 210 px expanded.
    const int h = int((m_expanded ? 0.3 : 0.5) * windowSize.height());
    return QSize(std::max(w, 40), std::max(h, 40));
}

QRect DesignComparisonView::boxRect() const
{
    const QSize size = boxSize();
    // Centred horizontally, with half the shadow room above the box.
    return QRect((width() - size.width()) / 2, kShadowRoom / 2, size.width(), size.height());
}

QSize DesignComparisonView::sizeHint() const
{
    // Below the box the larger of the shadow room and the button overhang is reserved, here 12 px.
    return QSize(400, boxSize().height() + kShadowRoom / 2 + std::max(kShadowRoom, kButtonOverhang));
}

QSize DesignComparisonView::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

QColor DesignComparisonView::controlColor() const
{
    const ThemeProvider* provider = ScreenContext::themeProvider(this);
    if (provider) {
        // The divider colour from SmartManager wins when valid; otherwise the theme's primary
        // colour.
        const QColor c = SmartManager::getDividerControlColor(provider->currentTheme());
        if (c.isValid())
            return c;
    }
    return ScreenContext::theme(this).colorScheme.primary;
}

void DesignComparisonView::placeButton()
{
    const QRect box = boxRect();
    // right() + 1 and bottom() + 1 are the box's outer edges; the button's own bottom-right corner
    // sits kButtonOverhang past them.
    m_positionButton->move(box.right() + 1 + kButtonOverhang - kPositionButtonSize,
                           box.bottom() + 1 + kButtonOverhang - kPositionButtonSize);
    m_positionButton->raise();
}

void DesignComparisonView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void DesignComparisonView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void DesignComparisonView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const QRectF box = boxRect();
    // Shadow first, then the surface fill on top hides it under the box.
    SoftShadow::paintRoundedRect(p, box, kBoxRadius, atOpacity(s.primary, 0.2), 15, 3, QPointF(0, 5));
    QPainterPath outer;
    outer.addRoundedRect(box, kBoxRadius, kBoxRadius);
    p.fillPath(outer, s.surface);

    p.save();
    QPainterPath clip;
    // The content clip is 2 px inside with a smaller radius, so pictures stay within the 2 px
    // border drawn after restore.
    clip.addRoundedRect(box.adjusted(2, 2, -2, -2), kClipRadius, kClipRadius);
    p.setClipPath(clip);
    if (showsSplit())
        paintSplit(p, box);
    else
        paintOverlay(p, box);
    p.restore();

    p.setPen(QPen(atOpacity(s.primary, 0.3), 2));
    p.setBrush(Qt::NoBrush);
    // Drawn after the clip is restored, so the border is not cut by it.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kBoxRadius - 1, kBoxRadius - 1);
}

void DesignComparisonView::paintOverlay(QPainter& p, const QRectF& area)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    if (!m_before.isNull())
        p.drawImage(fitRect(m_before.size(), area), m_before);
    QColor veil = s.surface;
    // The veil dims the before picture more while rendering than while waiting for content.
    veil.setAlphaF(m_processing ? 0.8 : 0.7);
    p.fillRect(area, veil);
    const QString text = AppLocalizations::translate(
        m_processing ? QStringLiteral("processing") : QStringLiteral("selectQRTypeFromTab"));
    // Icon or ring starts 40 px above the centre; the message starts 52 px below that.
    const double top = area.center().y() - 40;
    if (m_processing) {
        const QRectF ring(area.center().x() - 18, top, 36, 36);
        p.setPen(QPen(s.primary, 4, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree; the 270 degree arc turns as m_spinAngle grows.
        p.drawArc(ring, -m_spinAngle * 16, 270 * 16);
    } else {
        MaterialIcon::paint(p, QRectF(area.center().x() - 24, top - 6, 48, 48), MaterialIcon::qrCode, s.primary, 48);
    }
    QFont font = ScreenContext::font(this->font(), 14, 500);
    p.setFont(font);
    p.setPen(s.onSurface);
    const QRectF textRect(area.left() + 24, top + 52, area.width() - 48, area.bottom() - top - 52);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void DesignComparisonView::paintSplit(QPainter& p, const QRectF& area)
{
    using namespace DesignPanelMath;
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const QSizeF size = area.size();
    const double w = size.width();

    // Before: the picture from before the design, or a plain surface.
    p.save();
    // DesignPanelMath answers clips in area-local coordinates; they are shifted to the widget by
    // the area's top-left.
    p.setClipRect(leftImageClip(m_split, w, size).translated(area.topLeft()), Qt::IntersectClip);
    if (m_before.isNull())
        p.fillRect(area, s.surface);
    else
        p.drawImage(fitRect(m_before.size(), area), m_before);
    p.restore();

    // After: the design, or the code placed on the picture.
    p.save();
    p.setClipRect(rightImageClip(m_split, size).translated(area.topLeft()), Qt::IntersectClip);
    // A positionable code is drawn over the picture where placeCode puts it; without a picked
    // picture a white rectangle stands in the picture's place.
    if (m_canPosition) {
        std::optional<QSizeF> imageSize;
        if (m_imageSize)
            imageSize = QSizeF(*m_imageSize);
        const PlacedCode placed = placeCode(size, imageSize, m_offset, m_scale);
        if (m_picked.isNull())
            p.fillRect(placed.picture.translated(area.topLeft()), Qt::white);
        else
            p.drawImage(fitRect(m_picked.size(), area), m_picked);
        // The unplated design is drawn here, so the picture shows through its transparent parts.
        p.drawImage(placed.code.translated(area.topLeft()), m_after);
    } else {
        // Alone, a code without a background stands on a light plate, as in the
        // lists: on the dark theme's surface its dark modules would vanish.
        p.drawImage(fitRect(m_afterPlated.size(), area), m_afterPlated);
    }
    p.restore();

    paintLabel(p, area, AppLocalizations::translate(QStringLiteral("beforeLabel")), true);
    paintLabel(p, area, AppLocalizations::translate(QStringLiteral("afterLabel")), false);

    // The line and its handle take no input of their own.
    const QColor control = controlColor();
    // The 2 px line is centred on the split: w = 400 and split 0.25 put it at left + 99.
    const double lineX = area.left() + w * m_split - 1;
    SoftShadow::paintRoundedRect(p, QRectF(lineX, area.top(), 2, area.height()), 1, atOpacity(control, 0.5), 4, 1);
    p.fillRect(QRectF(lineX, area.top(), 2, area.height()), control);
    // The 50x30 handle is centred on the line and sits 2 px above the box's bottom.
    const QRectF handle(area.left() + w * m_split - 25, area.bottom() - 2 - 30, 50, 30);
    SoftShadow::paintRoundedRect(p, handle, 15, atOpacity(control, 0.4), 8, 2);
    QPainterPath pill;
    pill.addRoundedRect(handle, 15, 15);
    p.fillPath(pill, control);
    p.setPen(QPen(QColor(255, 255, 255, 77), 2));
    p.drawPath(pill);
    MaterialIcon::paint(p, handle, MaterialIcon::swapHoriz, Qt::white, 20);
}

void DesignComparisonView::paintLabel(QPainter& p, const QRectF& area, const QString& text, bool before)
{
    using namespace DesignPanelMath;
    const QFont font = ScreenContext::font(this->font(), 12, 700);
    const QFontMetricsF metrics(font);
    const QSizeF label(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
    // The before label hugs the left inset, the after label the right one.
    const double left = before ? area.left() + kLabelInset : area.right() - kLabelInset - label.width();
    const QRectF rect(QPointF(left, area.top() + kLabelInset), label);
    const QRectF clip = before ? leftLabelClip(m_split, area.width(), label)
                               : rightLabelClip(m_split, area.width(), label);
    // A label wholly hidden on the other side of the line is not painted.
    if (clip.width() <= 0)
        return;
    p.save();
    // The label clip is label-local; it is shifted to the label's top-left.
    p.setClipRect(clip.translated(rect.topLeft()), Qt::IntersectClip);
    QPainterPath pill;
    pill.addRoundedRect(rect, 12, 12);
    p.fillPath(pill, QColor(0, 0, 0, 179));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

void DesignComparisonView::reportSplit(double x)
{
    const QRect box = boxRect();
    // The press position is made box-local before it is turned into a fraction.
    const double split = DesignPanelMath::splitAt(x - box.left(), box.width());
    if (m_onSplit)
        m_onSplit(split);
}

void DesignComparisonView::mousePressEvent(QMouseEvent* event)
{
    const QRect box = boxRect();
    const double y = event->position().y();
    // Presses with another button, with no split shown, or above or below the box go to QWidget;
    // bottom() + 1 keeps the box's last row inside.
    if (event->button() != Qt::LeftButton || !showsSplit() || y < box.top() || y > box.bottom() + 1) {
        QWidget::mousePressEvent(event);
        return;
    }
    reportSplit(event->position().x());
}

void DesignComparisonView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag has no vertical check, so it keeps reporting while the left button stays down even
    // outside the box.
    if (!(event->buttons() & Qt::LeftButton) || !showsSplit()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    reportSplit(event->position().x());
}
