/*
 * Draws the capacity indicator for a QR code's content: a rounded box holding the count against
 * the maximum capacity, an optional compression chip and a tappable error-correction badge.
 * stateOf sorts the QRLimitInfo into over, near-limit or fits, and that state picks the count's
 * colour and, at half opacity, the border colour. CompressionStatusChip paints its own icon and
 * percentage and mirrors them for right-to-left. The chip takes no space and ignores clicks when
 * the content is not compressed.
 */
#include "widgets/common/qr_limit_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

namespace {
// A fixed orange is used for the near-limit state, whatever the theme.
const QColor kOrange(0xFF, 0x98, 0x00);

// A widget that runs a callback when clicked.
class TapBox : public QWidget {
public:
    explicit TapBox(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // A styled background lets a style sheet paint a plain QWidget's background, as restyle
        // does for the level badge.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap fires only on a left-button release inside the box, so dragging out before
        // releasing cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QFont chipFont(const QWidget* w, int weight)
{
    // Base size 10, scaled by ResponsiveText with no colour, applied over the widget's own font.
    return ResponsiveText::responsive(w, 10, std::nullopt, weight).font(w->font());
}

} // namespace

// ---- CompressionStatusChip ----

CompressionStatusChip::CompressionStatusChip(QRLimitInfo info, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("compressionStatusChip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only a chip for compressed content shows the hand cursor, since only then does a click run
    // the callback.
    if (m_info.usesCompression)
        setCursor(Qt::PointingHandCursor);
}

QString CompressionStatusChip::text() const
{
    if (!m_info.usesCompression)
        return QString();
    // A missing ratio shows as 0%, and a ratio of 37.6 rounds to 38%.
    const double ratio = m_info.compressionRatio.value_or(0.0);
    return QString::number(qRound(ratio)) + QLatin1Char('%');
}

QSize CompressionStatusChip::sizeHint() const
{
    if (!m_info.usesCompression)
        return QSize(0, 0);
    const QFontMetrics fm(chipFont(this, 700));
    // Left padding 8, icon 12, gap 4, then the text, then right padding 8: text 20 pixels wide
    // gives a width of 52. Height is the taller of icon and font plus 4 above and 4 below.
    return QSize(8 + 12 + 4 + fm.horizontalAdvance(text()) + 8, qMax(12, fm.height()) + 8);
}

void CompressionStatusChip::paintEvent(QPaintEvent*)
{
    if (!m_info.usesCompression)
        return;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const QColor container = cs.primaryContainer.isValid() ? cs.primaryContainer : cs.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(atOpacity(cs.primary, 0.3), 1));
    p.setBrush(atOpacity(container, 0.3));
    p.drawRoundedRect(box, 12, 12);

    // Right-to-left mirrors the positions: at width 52 with 20-pixel text, the icon starts at 32
    // and the text at 8, instead of 8 and 24.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont font = chipFont(this, 700);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    QRectF iconRect(8, (height() - 12) / 2.0, 12, 12);
    QRectF textRect(8 + 12 + 4, 0, textWidth, height());
    if (rtl) {
        iconRect.moveLeft(width() - 8 - 12);
        textRect.moveLeft(width() - 8 - 12 - 4 - textWidth);
    }
    MaterialIcon::paint(p, iconRect, MaterialIcon::compress, cs.primary, 12);
    p.setFont(font);
    p.setPen(cs.primary);
    p.drawText(textRect, Qt::AlignCenter, text());
}

void CompressionStatusChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_info.usesCompression && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_onTap)
        m_onTap();
}

void CompressionStatusChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

// ---- QRLimitLabel ----

QRLimitLabel::QRLimitLabel(QRLimitInfo info, std::function<void()> onLevelTap, std::function<void()> onCompressionTap,
                           QWidget* parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_onLevelTap(std::move(onLevelTap))
{
    setObjectName(QStringLiteral("qrLimitLabel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("limitCount"));
    m_count->setTextFormat(Qt::PlainText);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addSpacing(6);

    // The chip and its trailing gap are added only for compressed content; otherwise the
    // compression callback is left unused.
    if (m_info.usesCompression) {
        m_chip = new CompressionStatusChip(m_info, std::move(onCompressionTap), this);
        row->addWidget(m_chip, 0, Qt::AlignVCenter);
        row->addSpacing(6);
    }

    m_badge = new TapBox(
        [this] {
            if (m_onLevelTap)
                m_onLevelTap();
        },
        this);
    m_badge->setObjectName(QStringLiteral("levelBadge"));
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(4, 2, 4, 2);
    badgeRow->setSpacing(2);
    m_badgeLetter = new QLabel(levelLetter(m_info.level), m_badge);
    m_badgeLetter->setObjectName(QStringLiteral("levelLetter"));
    m_badgeIcon = new QLabel(m_badge);
    m_badgeIcon->setFixedSize(8, 8);
    badgeRow->addWidget(m_badgeLetter, 0, Qt::AlignVCenter);
    badgeRow->addWidget(m_badgeIcon, 0, Qt::AlignVCenter);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    restyle();
}

QRLimitState QRLimitLabel::stateOf(const QRLimitInfo& info)
{
    // Over the limit takes precedence over near the limit, which is checked only for content that
    // fits.
    if (!info.isWithinLimit)
        return QRLimitState::over;
    if (info.isNearLimit())
        return QRLimitState::nearLimit;
    return QRLimitState::fits;
}

QColor QRLimitLabel::textColorOf(QRLimitState state, const ThemeData& theme)
{
    switch (state) {
    case QRLimitState::over:
        return theme.colorScheme.error;
    case QRLimitState::nearLimit:
        return kOrange;
    case QRLimitState::fits:
        break;
    }
    // Fits, and any value outside the three cases, uses primary.
    return theme.colorScheme.primary;
}

QColor QRLimitLabel::borderColorOf(QRLimitState state, const ThemeData& theme)
{
    return atOpacity(textColorOf(state, theme), 0.5);
}

QString QRLimitLabel::levelLetter(ErrorCorrectionLevel level)
{
    switch (level) {
    case ErrorCorrectionLevel::L:
        return QStringLiteral("L");
    case ErrorCorrectionLevel::M:
        return QStringLiteral("M");
    case ErrorCorrectionLevel::Q:
        return QStringLiteral("Q");
    case ErrorCorrectionLevel::H:
        return QStringLiteral("H");
    }
    // A value outside the four levels shows as L.
    return QStringLiteral("L");
}

QString QRLimitLabel::countText() const
{
    // Content length over capacity: 120 and 154 give 120/154.
    return QString::number(m_info.contentLength) + QLatin1Char('/') + QString::number(m_info.maxCapacity);
}

void QRLimitLabel::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    const QColor color = textColorOf(state(), theme);

    m_count->setText(countText());
    // The figures read left to right in every language.
    m_count->setLayoutDirection(Qt::LeftToRight);
    ResponsiveText::labelSmall(this, color, 600).applyTo(m_count);

    // The badge letter, edit icon and tinted badge background use primary in every state; only the
    // count and the border follow the state.
    ResponsiveText::labelSmall(this, cs.primary, 700).applyTo(m_badgeLetter);
    m_badgeIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::edit, cs.primary, 8));
    m_badge->setStyleSheet(QStringLiteral("#levelBadge { background: %1; border-radius: 3px; }")
                               .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.1))));
    // Repaints so paintEvent draws the border in the current state's colour.
    update();
}

void QRLimitLabel::paintEvent(QPaintEvent*)
{
    const ThemeData& theme = ScreenContext::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is the state colour at half opacity, inset by half a pixel with radius 6, over a
    // surface fill.
    p.setPen(QPen(borderColorOf(state(), theme), 1));
    p.setBrush(theme.colorScheme.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void QRLimitLabel::changeEvent(QEvent* event)
{
    // A new parent or palette re-runs restyle, which reads the theme again through ScreenContext
    // for this widget.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}
