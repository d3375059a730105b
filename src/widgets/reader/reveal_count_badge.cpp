/*
 * Draws and runs the count chip. While the count is hidden it paints an outlined pill with a video
 * icon and the ad offer; once revealed it paints a plain pill with the count. A click starts
 * reveal, which awaits the ad gate for the placement chosen by m_pro and then sets m_revealed.
 * Text, font, size hint and painting all branch on that flag, so updateGeometry and update follow
 * each change. m_gateOpen stops a second click from opening another gate while one is still
 * running.
 */
#include "widgets/reader/reveal_count_badge.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_gate.h"

namespace {
// Pill metrics in pixels: icon size, horizontal and vertical padding, gap between icon and text,
// and corner radius.
constexpr int kIconPx = 13;
constexpr int kPadH = 10;
constexpr int kPadV = 4;
constexpr int kGap = 5;
constexpr double kPillRadius = 10;
} // namespace

RevealCountBadge::RevealCountBadge(int count, bool pro, QWidget* parent)
    : QAbstractButton(parent)
    , m_count(count)
    , m_pro(pro)
{
    setObjectName(QStringLiteral("revealCountBadge"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The click only starts reveal; its task is dropped without being awaited.
    connect(this, &QAbstractButton::clicked, this, [this] { [[maybe_unused]] QCoro::Task<> task = reveal(); });
}

void RevealCountBadge::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // A new count can change the text's width, so the size hint is computed again.
    updateGeometry();
    update();
}

QString RevealCountBadge::displayText() const
{
    if (!m_revealed)
        return AppLocalizations::translate(QStringLiteral("revealCountAd"));
    // For a count of 12 this gives "×12 " followed by the translated word for "times".
    return QStringLiteral("\u00D7%1 %2").arg(m_count).arg(AppLocalizations::translate(QStringLiteral("timesWord")));
}

QCoro::Task<> RevealCountBadge::reveal()
{
    if (m_revealed || m_gateOpen)
        co_return;
    m_gateOpen = true;
    // The badge can be deleted while the gate is open. The guard is checked before any member is
    // touched after the await.
    QPointer<RevealCountBadge> self(this);
    const AdPlacement placement = m_pro ? AdPlacement::revealScanCountPro : AdPlacement::revealScanCount;
    QCoro::Task<bool> gate = AdGate::watch(this, placement);
    const bool passed = co_await gate;
    if (!self)
        co_return;
    // Cleared before the answer is checked, so a gate that refuses lets a later tap try again.
    m_gateOpen = false;
    if (!passed)
        co_return;
    m_revealed = true;
    // Once revealed, the cursor and focus stop offering a tap. A click still calls reveal, which
    // returns at once.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    updateGeometry();
    update();
    Q_EMIT revealedChanged(true);
}

QFont RevealCountBadge::textFont() const
{
    // Semi-bold for the offer, bold for the count.
    const TextStyle style = ResponsiveText::labelSmall(this, std::nullopt, m_revealed ? 700 : 600);
    // Falls back to 96 dpi when the widget reports none.
    return style.font(font(), logicalDpiY() > 0 ? logicalDpiY() : 96.0);
}

// Example, hidden, with text 60 wide and font height 15: the width is 60 + 20 padding + 13 icon +
// 5 gap = 98, and the height is max(15 + 8, 13 + 8) = 23.
QSize RevealCountBadge::sizeHint() const
{
    const QFontMetricsF fm(textFont());
    double w = fm.horizontalAdvance(displayText()) + 2 * kPadH;
    double h = fm.height() + 2 * kPadV;
    if (!m_revealed) {
        w += kIconPx + kGap;
        h = std::max(h, double(kIconPx + 2 * kPadV));
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void RevealCountBadge::changeEvent(QEvent* event)
{
    // A new language or font changes the text's width, so the layout needs the new size hint.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void RevealCountBadge::paintEvent(QPaintEvent*)
{
    const QColor primary = ScreenContext::theme(this).colorScheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel, so the 1 px outline falls on pixel centres and isn't clipped at the
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, kPillRadius, kPillRadius);
    p.fillPath(pill, atOpacity(primary, 0.10));
    if (!m_revealed) {
        p.setPen(QPen(atOpacity(primary, 0.35), 1));
        p.drawPath(pill);
    }
    if (hasFocus()) {
        p.setPen(QPen(atOpacity(primary, 0.8), 1.5));
        p.drawPath(pill);
    }

    QRectF content = QRectF(rect()).adjusted(kPadH, 0, -kPadH, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon sits at the start of the reading direction: the left edge, or the right edge in
    // right-to-left layouts. The text area then begins one gap past it.
    if (!m_revealed) {
        const QRectF icon(rtl ? content.right() - kIconPx : content.left(), (height() - kIconPx) / 2.0, kIconPx,
                          kIconPx);
        p.drawPixmap(icon.topLeft(),
                     MaterialIcon::pixmap(MaterialIcon::ondemandVideo, primary, kIconPx, devicePixelRatioF()));
        if (rtl)
            content.setRight(icon.left() - kGap);
        else
            content.setLeft(icon.right() + kGap);
    }
    p.setPen(primary);
    p.setFont(textFont());
    p.drawText(content, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), displayText());
}
