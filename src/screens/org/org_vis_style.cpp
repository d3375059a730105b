/*
 * Maps a code's visibility value to a colour, a Material icon and a localized label, and draws the
 * small rounded badge that shows them. OrgVisBadge::size and the static paint measure and draw
 * from the visibility and a base font alone, so the same badge can be painted with any QPainter.
 * The widget form uses that same path through sizeHint and paintEvent. OrgCodeEmptyState paints a
 * QR glyph above word-wrapped text, measuring the text first so that icon and text are centred
 * vertically as one block.
 */
#include "screens/org/org_vis_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/screen_context.h"

namespace OrgVisStyle {

QColor colorFor(const QString& visibility, const std::optional<QColor>& fallback)
{
    if (visibility == QLatin1String("public_direct"))
        return kDirect;
    if (visibility == QLatin1String("public_tracked"))
        return kTracked;
    if (visibility == QLatin1String("private_org"))
        return kPrivate;
    // An unknown visibility takes the fallback, or the private colour when none is given.
    return fallback.value_or(kPrivate);
}

char32_t iconFor(const QString& visibility)
{
    if (visibility == QLatin1String("public_direct"))
        return MaterialIcon::language;
    if (visibility == QLatin1String("public_tracked"))
        return MaterialIcon::gpsFixed;
    if (visibility == QLatin1String("private_org"))
        return MaterialIcon::lock;
    return MaterialIcon::qrCode;
}

} // namespace OrgVisStyle

namespace {

// Badge geometry in painter units: width = 6·2 + 10 + 3 + text advance = 25 + text advance; height
// = 3·2 + the larger of 10 and the font height.
constexpr double kVisIcon = 10;
constexpr double kVisPadX = 6;
constexpr double kVisPadY = 3;
constexpr double kVisGap = 3;

QFont visBadgeFont(const QFont& base) { return ScreenContext::font(base, 10, 600); }

} // namespace

OrgVisBadge::OrgVisBadge(QString visibility, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_visibility(std::move(visibility))
    , m_color(std::move(color))
{
    setObjectName(QStringLiteral("orgVisBadge"));
    // Assistive tools read the localized visibility label, fixed when the badge is created.
    setAccessibleName(label());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString OrgVisBadge::labelFor(const QString& visibility)
{
    if (visibility == QLatin1String("public_direct"))
        return loc("visPublicDirect");
    if (visibility == QLatin1String("public_tracked"))
        return loc("visPublicTracked");
    if (visibility == QLatin1String("private_org"))
        return loc("visPrivateOrg");
    // An unknown visibility is shown as its raw value.
    return visibility;
}

QSizeF OrgVisBadge::size(const QString& visibility, const QFont& base)
{
    const QFontMetricsF fm(visBadgeFont(base));
    return {kVisPadX * 2 + kVisIcon + kVisGap + fm.horizontalAdvance(labelFor(visibility)),
            kVisPadY * 2 + std::max(kVisIcon, fm.height())};
}

QSizeF OrgVisBadge::paint(QPainter& p, QPointF topLeft, const QString& visibility, const QColor& color,
                          const QFont& base)
{
    const QSizeF sz = size(visibility, base);
    const QRectF box(topLeft, sz);
    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(atOpacity(color, 0.3), 1));
    p.setBrush(atOpacity(color, 0.1));
    // Insetting by half a pixel puts the 1 px border on whole pixels.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Left to right, the icon sits just inside the left padding; right to left, it sits just
    // inside the right padding.
    const double iconLeft = rtl ? box.right() - kVisPadX - kVisIcon : box.left() + kVisPadX;
    MaterialIcon::paint(p, QRectF(iconLeft, box.top(), kVisIcon, box.height()), OrgVisStyle::iconFor(visibility), color,
                        kVisIcon);
    p.setFont(visBadgeFont(base));
    p.setPen(color);
    // The text takes the space between the icon's gap and the far padding. Left to right from x =
    // 0, the icon spans 6–16 and the text runs from 19 to width − 6.
    const QRectF text = rtl
        ? QRectF(box.left() + kVisPadX, box.top(), iconLeft - kVisGap - box.left() - kVisPadX, box.height())
        : QRectF(iconLeft + kVisIcon + kVisGap, box.top(), box.right() - kVisPadX - (iconLeft + kVisIcon + kVisGap),
                 box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, labelFor(visibility));
    p.restore();
    return sz;
}

// The extra pixel each way covers a fractional size that toSize rounds down, so the painted badge
// is not clipped.
QSize OrgVisBadge::sizeHint() const { return size(m_visibility, font()).toSize() + QSize(1, 1); }

void OrgVisBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The painter takes the widget's direction, so paint mirrors the badge on a right-to-left
    // page.
    p.setLayoutDirection(layoutDirection());
    paint(p, QPointF(0, 0), m_visibility, m_color, font());
}

OrgCodeEmptyState::OrgCodeEmptyState(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("orgCodeEmptyState"));
    setAccessibleName(m_text);
}

void OrgCodeEmptyState::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const QFont textFont = ScreenContext::font(font(), 15, 500);
    const QFontMetricsF fm(textFont);
    // The text box is inset 16 px on each side and given a tall height, so only the width limits
    // the wrapping measured here.
    const QRectF textBox(16, 0, std::max(0, width() - 32), 1000);
    const QRectF needed = fm.boundingRect(textBox, Qt::AlignHCenter | Qt::TextWordWrap, m_text);
    // Icon 64 + gap 12 + text height. For example, a 300 px widget with 40 px of text gives a
    // total of 116 and a top of 92.
    const double total = 64 + 12 + needed.height();
    const double top = (height() - total) / 2;
    MaterialIcon::paint(p, QRectF(0, top, width(), 64), MaterialIcon::qrCode2, atOpacity(s.onSurfaceVariant, 0.25), 64);
    p.setFont(textFont);
    p.setPen(s.onSurfaceVariant);
    // Two pixels of slack keep rounding from clipping the last line of text.
    p.drawText(QRectF(16, top + 64 + 12, std::max(0, width() - 32), needed.height() + 2),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}
