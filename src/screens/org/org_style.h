#pragma once

#include <QString>

#include "core/responsive_text.h"

class QLabel;
class QPushButton;
class QWidget;
struct ColorScheme;

// The buttons and labels the organisation screens share.
namespace OrgStyle {

// A word-wrapped plain-text label in a text style.
QLabel* label(const QString& text, const TextStyle& style, QWidget* parent);
// A full-width button filled with the primary colour, with an optional leading Material icon.
QPushButton* filledButton(const QString& text, char32_t icon, const ColorScheme& cs, QWidget* parent);
// A full-width outlined button in the primary colour, with an optional leading Material icon.
QPushButton* outlinedButton(const QString& text, char32_t icon, const ColorScheme& cs, QWidget* parent);

// Fades `widget` in from transparent over `durationMs`; the opacity effect is
// dropped once the widget is fully shown.
void fadeIn(QWidget* widget, int durationMs);

} // namespace OrgStyle
