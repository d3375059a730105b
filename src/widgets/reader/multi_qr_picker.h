#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/qr_result.h"

class QWidget;

// Material icon code point of a content kind, as the code cards show it.
char32_t qrResultTypeGlyph(QRResultType type);

// A bottom sheet listing every code found in one image as a card with a drawn
// thumbnail, a type icon and the text. Completes with the text of the card the
// user taps (untrimmed, as given), or std::nullopt when the user cancels or
// dismisses the sheet, or when `context` is not inside a window that can show
// sheets.
QCoro::Task<std::optional<QString>> showMultiQrPicker(QWidget* context, QStringList codes);
