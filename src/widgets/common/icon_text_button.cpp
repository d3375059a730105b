/*
 * A push button that paints its own icon and text so there are kGap pixels between them. The style
 * draws only the face, from an option with the text and icon removed. paintLabel then centres the
 * icon and the elided text inside the content rectangle, mirrored for right-to-left layouts. Both
 * size hints widen by the same difference, so layouts reserve room for the wider gap.
 */
#include "widgets/common/icon_text_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace {
constexpr int kGap = 8;
}

IconTextButton::IconTextButton(QWidget* parent)
    : QPushButton(parent)
{
}

IconTextButton::IconTextButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

QSize IconTextButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    // QPushButton counts 4 px between icon and text.
    if (!icon().isNull() && !text().isEmpty())
        size.rwidth() += kGap - 4;
    return size;
}

QSize IconTextButton::minimumSizeHint() const
{
    QSize size = QPushButton::minimumSizeHint();
    if (!icon().isNull() && !text().isEmpty())
        size.rwidth() += kGap - 4;
    return size;
}

void IconTextButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString text = option.text;
    const QIcon icon = option.icon;
    // Clearing the text and icon makes CE_PushButton draw only the face; the saved copies are
    // painted afterwards.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    // The area inside the face's padding and border.
    const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    paintLabel(painter, inner, icon, option.iconSize, text,
               palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText),
               layoutDirection(), isEnabled());
}

void IconTextButton::paintLabel(QPainter& painter, const QRect& inner, const QIcon& icon, QSize iconSize,
                                const QString& text, const QColor& textColor, Qt::LayoutDirection direction,
                                bool enabled)
{
    // A null icon takes no width, even when an icon size is set.
    if (icon.isNull())
        iconSize = QSize();
    const QFontMetrics metrics(painter.font());
    const int textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    // The gap is used only when both an icon and text are shown.
    const int gap = (!icon.isNull() && textWidth > 0) ? kGap : 0;
    const int available = std::max(0, inner.width() - iconSize.width() - gap);
    // The text is elided to the width left after the icon and the gap. available never drops below
    // 0.
    const QString shown = textWidth > available ? metrics.elidedText(text, Qt::ElideRight, available) : text;
    const int shownWidth = shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown);
    const int total = iconSize.width() + gap + shownWidth;
    // Centres the group. With inner width 100, an 18 px icon, the 8 px gap and 40 px of text,
    // total is 66 and left is inner.left() + 17.
    const int left = inner.left() + (inner.width() - total) / 2;
    const bool rtl = direction == Qt::RightToLeft;

    // In right-to-left layouts the icon moves to the right end of the group and the text starts at
    // left. The icon sits one pixel below the exact centre.
    const QRect iconRect(rtl ? left + total - iconSize.width() : left, inner.center().y() - iconSize.height() / 2 + 1,
                         iconSize.width(), iconSize.height());
    const QRect textRect(rtl ? left : left + iconSize.width() + gap, inner.top(), shownWidth, inner.height());

    if (!icon.isNull())
        icon.paint(&painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    if (!shown.isEmpty()) {
        painter.setPen(textColor);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
}
