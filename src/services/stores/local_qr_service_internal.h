#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "models/local_qr_code.h"

namespace LocalQRIds {

// The 55 letters and digits of private ids: no I, O, i, l, o, 0 or 1.
inline constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";
// "QR-" and 8 characters drawn uniformly from the alphabet with the system's
// cryptographically secure generator.
QString generate();
// A new private id not in `taken`.
QString unusedPrivate(const QSet<QString>& taken);
// `text` when it is not in `taken`, otherwise `text` + "#" and the first number
// from 2 that gives an id not in `taken`.
QString unusedPublic(const QString& text, const QSet<QString>& taken);
// Gives every record that repeats an earlier record's id an id of its own
// ("<id>#2", "#3", … the first free one), in list order.
void distinguish(QList<LocalQRCode>& codes);

} // namespace LocalQRIds
