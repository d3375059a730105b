#pragma once

#include <QColor>
#include <QString>

// What the shared controls need to style themselves besides the theme
// (ScreenContext::theme) and the icons (MaterialIcon).
namespace ControlStyle {

// A colour as style-sheet text, alpha included ("rgba(r, g, b, a)").
QString cssColor(const QColor& color);

} // namespace ControlStyle
