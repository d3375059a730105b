#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include <optional>

class QWidget;

// A text style carrying only colour, size and weight: everything else comes
// from the font of the widget it is applied to. Sizes are logical pixels and
// may be fractional (14.4); weights use the 100..900 scale (500 = medium).
struct TextStyle {
    std::optional<QColor> color;
    double fontSize = 14.0;
    std::optional<int> fontWeight;

    // `base` with this size and, when set, this weight. The size is given in
    // points so fractional logical pixels survive (72 points = `dpi` pixels).
    QFont font(QFont base = QFont(), double dpi = 96.0) const;
    // Sets the widget's font from its own font and, when a colour is set, the
    // foreground colour of its palette.
    void applyTo(QWidget* widget) const;
    // The same as style-sheet declarations ("color: …; font-size: …pt; font-weight: …;").
    QString styleSheet() const;
};

// Text sizes and spacing scaled by the logical width of the window a widget
// is in. `context` may be null or outside a window: the width then reads as
// that of the widget itself (0 when null, the narrowest row).
class ResponsiveText {
public:
    ResponsiveText() = delete;

    // The width factors; each row applies from its lower bound up to below
    // the next one: <360, <480, <600, <768, <1024, <1280, <1600, wider.
    static double fontFactor(double windowWidth);
    static double sizeFactor(double windowWidth);
    static double paddingFactor(double windowWidth);

    // The logical width of the window `context` is in.
    static double windowWidth(const QWidget* context);

    static double getResponsiveFontSize(const QWidget* context, double baseSize);
    static double getResponsiveSize(const QWidget* context, double size);
    // Left and right of `horizontal`, top and bottom of `vertical`, each times the padding factor.
    static QMargins getResponsivePadding(const QWidget* context, double horizontal, double vertical);

    // The common step behind every style: the responsive font size of `baseSize`.
    static TextStyle responsive(const QWidget* context, double baseSize, std::optional<QColor> color = std::nullopt,
                                std::optional<int> fontWeight = std::nullopt);

    static TextStyle labelSmall(const QWidget* context, std::optional<QColor> color = std::nullopt,
                                std::optional<int> fontWeight = std::nullopt); // 9, weight 500
    static TextStyle bodySmall(const QWidget* context, std::optional<QColor> color = std::nullopt,
                               std::optional<int> fontWeight = std::nullopt); // 10
    static TextStyle labelMedium(const QWidget* context, std::optional<QColor> color = std::nullopt,
                                 std::optional<int> fontWeight = std::nullopt); // 10, weight 500
    static TextStyle bodyMedium(const QWidget* context, std::optional<QColor> color = std::nullopt,
                                std::optional<int> fontWeight = std::nullopt); // 12
    static TextStyle bodyLarge(const QWidget* context, std::optional<QColor> color = std::nullopt,
                               std::optional<int> fontWeight = std::nullopt); // 14
    static TextStyle headlineSmall(const QWidget* context, std::optional<QColor> color = std::nullopt,
                                   std::optional<int> fontWeight = std::nullopt); // 16, weight 600
    static TextStyle headline3(const QWidget* context, std::optional<QColor> color = std::nullopt); // 18, always 700
    static TextStyle headlineMedium(const QWidget* context, std::optional<QColor> color = std::nullopt,
                                    std::optional<int> fontWeight = std::nullopt); // 20
};
