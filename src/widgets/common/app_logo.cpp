/*
 * Shows the plain or pro logo image, picked by whether the current theme is dark and scaled to a
 * fixed logical height at the screen's pixel ratio. follow() keeps a single connection to the
 * theme provider of the nearest app context, so that theme changes call refresh(). Showing the
 * label or moving it to a new parent finds the provider again and redraws. refresh() does nothing
 * when the same asset is already shown, and reloads when the pixmap is empty.
 */
#include "widgets/common/app_logo.h"

#include <QEvent>
#include <QFileInfo>
#include <QPixmap>

#include "providers/theme_provider.h"
#include "ui/app_context.h"
#include "ui/screen_context.h"

AppLogo::AppLogo(int size, bool isPro, QWidget* parent)
    : QLabel(parent)
    , m_size(size)
    , m_isPro(isPro)
{
    setObjectName(QStringLiteral("AppLogo"));
    setAccessibleName(isPro ? QStringLiteral("Lumora Pro") : QStringLiteral("Lumora"));
    setAlignment(Qt::AlignCenter);
    refresh();
}

QString AppLogo::assetFor(bool isPro, bool dark)
{
    // The plain logo is drawn dark on a light theme and light on a dark one;
    // the organisation logo's files are named after the theme they suit.
    if (isPro)
        return dark ? QStringLiteral("assets/images/dark_icon_pro.png")
                    : QStringLiteral("assets/images/light_icon_pro.png");
    return dark ? QStringLiteral("assets/images/light_icon.png") : QStringLiteral("assets/images/dark_icon.png");
}

QString AppLogo::resourceFor(const QString& assetName)
{
    // Only the file name is kept, so "assets/images/dark_icon.png" becomes
    // ":/icons/dark_icon.png".
    return QStringLiteral(":/icons/") + QFileInfo(assetName).fileName();
}

void AppLogo::follow()
{
    AppContext* ctx = AppContext::of(this);
    ThemeProvider* theme = ctx ? ctx->theme() : nullptr;
    // If the provider is unchanged, including both being null, nothing is rewired and no second
    // connection is made.
    if (theme == m_theme)
        return;
    // Every connection from the former provider to this label is dropped, so a theme it no longer
    // belongs to cannot refresh it.
    if (m_theme)
        disconnect(m_theme, nullptr, this, nullptr);
    m_theme = theme;
    if (m_theme)
        connect(m_theme, &ThemeProvider::changed, this, &AppLogo::refresh);
}

void AppLogo::refresh()
{
    const bool dark = ScreenContext::theme(this).isDark();
    const QString asset = assetFor(m_isPro, dark);
    // A null pixmap, after a failed load, never counts as already shown, so the next call tries
    // again.
    if (asset == m_asset && !pixmap().isNull())
        return;
    m_asset = asset;
    QPixmap image(resourceFor(asset));
    if (image.isNull()) {
        clear();
        // The label keeps the logo's height, so layouts hold its room even when the image is
        // missing.
        setFixedHeight(m_size);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // For example, a size of 56 at a ratio of 1.5 gives an image 84 device pixels tall. Marked
    // with that ratio, it draws 56 logical pixels tall, and its width follows the image's aspect.
    QPixmap scaled = image.scaledToHeight(qRound(m_size * dpr), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    setPixmap(scaled);
    setFixedSize(scaled.deviceIndependentSize().toSize());
}

void AppLogo::changeEvent(QEvent* event)
{
    // A new parent may sit under another app context, so the provider is looked up again before
    // redrawing.
    if (event->type() == QEvent::ParentChange) {
        follow();
        refresh();
    } else if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QLabel::changeEvent(event);
}

void AppLogo::showEvent(QShowEvent* event)
{
    follow();
    refresh();
    QLabel::showEvent(event);
}
