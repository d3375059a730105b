/*
 * Maps the width of a widget's window to one of eight rows and scales font sizes, general sizes
 * and padding by that row's factor. The named styles each fix a base size and, for some, a default
 * weight that a weight passed by the caller overrides; all of them go through responsive().
 * TextStyle turns its logical-pixel size into points, either for a QFont at a given dpi or for a
 * style sheet at a fixed 96 dpi.
 */
#include "core/responsive_text.h"

#include <QPalette>
#include <QWidget>

#include <array>

namespace {

// Upper bounds of the width rows; the last row has none.
constexpr std::array<double, 7> kBounds = {360, 480, 600, 768, 1024, 1280, 1600};
// Each factor table has one entry more than kBounds, so every row index rowOf can return (0 to 7)
// is valid.
constexpr std::array<double, 8> kFont = {0.9, 0.95, 1.0, 1.05, 1.1, 1.15, 1.2, 1.25};
constexpr std::array<double, 8> kSize = {0.9, 1.0, 1.0, 1.1, 1.1, 1.15, 1.15, 1.2};
constexpr std::array<double, 8> kPadding = {1.0, 1.0, 1.0, 1.05, 1.05, 1.1, 1.1, 1.1};

// Counts how many bounds the width has reached. A bound belongs to the row above it, so 480 gives
// row 2 and 479.9 gives row 1. Rows are scanned in order, so kBounds must stay ascending.
int rowOf(double width)
{
    int row = 0;
    while (row < int(kBounds.size()) && width >= kBounds[size_t(row)])
        ++row;
    return row;
}

TextStyle styleWithDefault(const QWidget* context, double base, std::optional<QColor> color, std::optional<int> weight,
                           std::optional<int> fallbackWeight)
{
    // A weight passed by the caller wins; only when it is empty does the style's own default
    // apply, and that default may itself be empty.
    return ResponsiveText::responsive(context, base, color, weight ? weight : fallbackWeight);
}

} // namespace

QFont TextStyle::font(QFont base, double dpi) const
{
    // Logical pixels to points: at 96 dpi, 14.4 px becomes 10.8 pt. A dpi of zero or less falls
    // back to 96, so the division always has a positive divisor.
    base.setPointSizeF(fontSize * 72.0 / (dpi > 0 ? dpi : 96.0));
    if (fontWeight)
        base.setWeight(QFont::Weight(*fontWeight));
    return base;
}

void TextStyle::applyTo(QWidget* widget) const
{
    if (!widget)
        return;
    // The widget's own font is the base, so its family and other attributes survive and only size
    // and weight change.
    widget->setFont(font(widget->font(), widget->logicalDpiY()));
    if (color) {
        // The same colour goes to three roles so that window text, input text and button captions
        // all pick it up. setColor without a group sets the role in every colour group.
        QPalette p = widget->palette();
        p.setColor(QPalette::WindowText, *color);
        p.setColor(QPalette::Text, *color);
        p.setColor(QPalette::ButtonText, *color);
        widget->setPalette(p);
    }
}

QString TextStyle::styleSheet() const
{
    QString css;
    if (color)
        css += QStringLiteral("color: %1; ").arg(color->name(QColor::HexArgb));
    // Style sheets always use 96 dpi here, so 12 px becomes 9pt. Format 'g' with 6 digits prints 9
    // rather than 9.00000.
    css += QStringLiteral("font-size: %1pt; ").arg(fontSize * 72.0 / 96.0, 0, 'g', 6);
    if (fontWeight)
        css += QStringLiteral("font-weight: %1; ").arg(*fontWeight);
    // trimmed() removes the trailing space left by the last declaration.
    return css.trimmed();
}

// A width of 800 falls in row 4 (768 up to below 1024), giving font 1.1, size 1.1 and padding
// 1.05.
double ResponsiveText::fontFactor(double windowWidth) { return kFont[size_t(rowOf(windowWidth))]; }
double ResponsiveText::sizeFactor(double windowWidth) { return kSize[size_t(rowOf(windowWidth))]; }
double ResponsiveText::paddingFactor(double windowWidth) { return kPadding[size_t(rowOf(windowWidth))]; }

double ResponsiveText::windowWidth(const QWidget* context)
{
    if (!context)
        return 0;
    // The width of the top-level window is used, so every widget in one window scales by the same
    // row.
    const QWidget* window = context->window();
    return window ? window->width() : context->width();
}

double ResponsiveText::getResponsiveFontSize(const QWidget* context, double baseSize)
{
    return baseSize * fontFactor(windowWidth(context));
}

double ResponsiveText::getResponsiveSize(const QWidget* context, double size)
{
    return size * sizeFactor(windowWidth(context));
}

QMargins ResponsiveText::getResponsivePadding(const QWidget* context, double horizontal, double vertical)
{
    const double f = paddingFactor(windowWidth(context));
    // Each side is rounded on its own: 10 and 5 at factor 1.05 give 11 and 5, because 10.5 rounds
    // up and 5.25 rounds down.
    const int h = qRound(horizontal * f);
    const int v = qRound(vertical * f);
    return QMargins(h, v, h, v);
}

TextStyle ResponsiveText::responsive(const QWidget* context, double baseSize, std::optional<QColor> color,
                                     std::optional<int> fontWeight)
{
    TextStyle s;
    s.color = color;
    s.fontSize = getResponsiveFontSize(context, baseSize);
    s.fontWeight = fontWeight;
    return s;
}

TextStyle ResponsiveText::labelSmall(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    // In a window 400 wide (row 1, factor 0.95) this gives size 8.55, with weight 500 unless the
    // caller passes one.
    return styleWithDefault(c, 9, color, w, 500);
}

TextStyle ResponsiveText::bodySmall(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    return styleWithDefault(c, 10, color, w, std::nullopt);
}

TextStyle ResponsiveText::labelMedium(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    return styleWithDefault(c, 10, color, w, 500);
}

TextStyle ResponsiveText::bodyMedium(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    return styleWithDefault(c, 12, color, w, std::nullopt);
}

TextStyle ResponsiveText::bodyLarge(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    return styleWithDefault(c, 14, color, w, std::nullopt);
}

TextStyle ResponsiveText::headlineSmall(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    return styleWithDefault(c, 16, color, w, 600);
}

TextStyle ResponsiveText::headline3(const QWidget* c, std::optional<QColor> color)
{
    // headline3 takes no weight argument, so its weight is always 700.
    return responsive(c, 18, color, 700);
}

TextStyle ResponsiveText::headlineMedium(const QWidget* c, std::optional<QColor> color, std::optional<int> w)
{
    return styleWithDefault(c, 20, color, w, std::nullopt);
}
