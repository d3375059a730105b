#pragma once

#include <QColor>
#include <QString>

class QWidget;
struct ThemeData;

// What the shared controls need to style themselves besides the theme
// (ScreenContext::theme) and the icons (MaterialIcon).
namespace ControlStyle {

// A colour as style-sheet text, alpha included ("rgba(r, g, b, a)").
QString cssColor(const QColor& color);

// The fill of a filled (primary) button: the opaque primary colour in either theme, under
// the on-primary ink. A see-through fill would sink into the dark surface and take the
// contrast of the label with it.
QColor filledButtonFill(const ThemeData& theme);

// A text for a button (or anything else that reads "&" as the mark of a
// keyboard mnemonic) that shows as written: "Reader & Creator" keeps its "&"
// instead of underlining the character after it.
QString literalButtonText(const QString& text);

// Paints a bottom sheet's surface over the whole widget: its two top corners
// rounded (radius 24), its bottom edge straight into the window's edge.
void paintSheetSurface(QWidget* sheet, const QColor& surface);

} // namespace ControlStyle
