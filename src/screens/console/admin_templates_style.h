#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;
struct ColorScheme;

// The small look helpers the templates section and its detail page share:
// texts by key, filled, outlined and text buttons in the theme, and plain
// labels.
namespace AdminTemplatesStyle {

QString text(const char* key);

QPushButton* filledButton(const QString& label, char32_t icon, const ColorScheme& cs, QWidget* parent);
QPushButton* outlinedButton(const QString& label, char32_t icon, const ColorScheme& cs, QWidget* parent);
QPushButton* textButton(const QString& label, const ColorScheme& cs, QWidget* parent);
QLabel* label(const QString& text, const QColor& color, double pixelSize, int weight, QWidget* parent);

} // namespace AdminTemplatesStyle
