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
// Puts a label's text at the start side of its row (right on a right-to-left
// page), also after later direction changes. A label otherwise aligns by its
// own text's direction, so a Latin name, code or date on an Arabic page would
// sit at the far end; the text keeps its own direction inside.
void alignToStart(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);
// A full-width button filled with the primary colour, with an optional leading Material icon.
QPushButton* filledButton(const QString& text, char32_t icon, const ColorScheme& cs, QWidget* parent);
// A full-width outlined button in the primary colour, with an optional leading Material icon.
QPushButton* outlinedButton(const QString& text, char32_t icon, const ColorScheme& cs, QWidget* parent);

// Fades `widget` in from transparent over `durationMs`; the opacity effect is
// dropped once the widget is fully shown.
void fadeIn(QWidget* widget, int durationMs);

} // namespace OrgStyle
