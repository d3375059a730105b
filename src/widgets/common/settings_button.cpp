/*
 * Makes a tool button that pushes the settings route on the nearest navigator when clicked. It
 * redraws its icon at a responsive size in the theme's onSurface colour on construction, on each
 * show, and on palette or parent changes.
 */
#include "widgets/common/settings_button.h"

#include <QEvent>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"

SettingsButton::SettingsButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("SettingsButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(AppLocalizations::translate(QStringLiteral("settings")));
    setAccessibleName(toolTip());
    connect(this, &QToolButton::clicked, this, &SettingsButton::openSettings);
    refreshStyle();
}

void SettingsButton::openSettings()
{
    // With no navigator above the button, a click does nothing.
    if (Navigator* nav = Navigator::of(this))
        nav->pushRoute(PageRoutes::settings);
}

void SettingsButton::refreshStyle()
{
    // Scaled from a base of 24 and rounded, so the icon grows and shrinks with the responsive text
    // size.
    const int side = qRound(ResponsiveText::getResponsiveSize(this, 24));
    setIconSize(QSize(side, side));
    setIcon(MaterialIcon::icon(MaterialIcon::settings, ScreenContext::theme(this).colorScheme.onSurface, side));
}

void SettingsButton::changeEvent(QEvent* event)
{
    // The theme is read through the button itself, so a new parent or palette can change the icon
    // colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refreshStyle();
    if (event->type() == QEvent::LanguageChange)
        setToolTip(AppLocalizations::translate(QStringLiteral("settings")));
    QToolButton::changeEvent(event);
}

void SettingsButton::showEvent(QShowEvent* event)
{
    refreshStyle();
    QToolButton::showEvent(event);
}
