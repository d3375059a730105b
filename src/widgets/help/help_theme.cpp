/*
 * Resolves the help widgets' theme from the widget's app context, falling back to one shared
 * default light theme.
 */
#include "widgets/help/help_theme.h"

#include "app/app_context.h"
#include "providers/theme_provider.h"
#include "themes/base_theme.h"

const ThemeData& helpThemeFor(const QWidget* widget)
{
    if (AppContext* context = AppContext::of(widget))
        if (ThemeProvider* theme = context->theme())
            return theme->themeData();
    // Built once on first use and kept for the program's lifetime, so the returned reference stays
    // valid.
    static const ThemeData fallback = BaseTheme::defaultLight();
    return fallback;
}
