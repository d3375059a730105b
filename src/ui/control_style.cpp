#include "ui/control_style.h"

#include "core/theme/base_theme.h"

namespace ControlStyle {

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QColor filledButtonFill(const ThemeData& theme) { return theme.colorScheme.primary; }

} // namespace ControlStyle
