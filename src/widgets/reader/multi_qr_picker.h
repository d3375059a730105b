#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/qr_result.h"

class QFont;
class QPainter;
class QRectF;
class QWidget;

// Material icon code point of a content kind, as the code cards show it.
char32_t qrResultTypeGlyph(QRResultType type);

// Draws a code's text in up to two lines (the second cut with an ellipsis) in
// `box`. The text keeps its own direction: a link, a number or an address reads
// left to right in a right-to-left page too. The lines align to the reading
// start of the page (`pageDirection`).
void drawCodeTextLines(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                       Qt::LayoutDirection pageDirection);

// A bottom sheet listing every code found in one image as a card with a drawn
// thumbnail, a type icon and the text. Completes with the text of the card the
// user taps (untrimmed, as given), or std::nullopt when the user cancels or
// dismisses the sheet, or when `context` is not inside a window that can show
// sheets.
QCoro::Task<std::optional<QString>> showMultiQrPicker(QWidget* context, QStringList codes);
