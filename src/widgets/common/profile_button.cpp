/*
 * A flat tool button that shows the account icon and opens the profile sheet when clicked;
 * refreshStyle sizes and tints the icon from the current theme and translates the tooltip.
 */
#include "widgets/common/profile_button.h"

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/screen_context.h"
#include "widgets/common/profile_sheet.h"

ProfileButton::ProfileButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("ProfileButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { ProfileSheet::present(this); });
    refreshStyle();
}

void ProfileButton::refreshStyle()
{
    // The 24-pixel base is scaled responsively and rounded, and the same side is used for both the
    // icon size and the drawn pixmap, so the two match.
    const int side = qRound(ResponsiveText::getResponsiveSize(this, 24));
    setIconSize(QSize(side, side));
    setIcon(
        QIcon(MaterialIcon::pixmap(MaterialIcon::accountCircle, ScreenContext::theme(this).colorScheme.onSurface, side)));
    setToolTip(AppLocalizations::translate(QStringLiteral("profileTitle")));
    // The accessible name reuses the translated tooltip, so both carry the same text.
    setAccessibleName(toolTip());
}
