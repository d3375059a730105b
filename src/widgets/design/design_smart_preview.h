#pragma once

#include <QByteArray>
#include <QPointF>
#include <optional>

// The preview of a code placed on its picture, as the template list shows it: a 512 x 512
// PNG with the background stretched over the whole canvas (white without one) and the code
// image drawn in the square of side qrScale x 512 centred at `offset` but kept inside.
// None when an image cannot be decoded or the PNG cannot be written.
std::optional<QByteArray> buildSmartPreview(const std::optional<QByteArray>& background, QPointF offset,
                                            const QByteArray& codeImage, double qrScale);
