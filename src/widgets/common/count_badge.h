#pragma once

#include <QString>
#include <QtGlobal>

class QPainter;
class QRectF;

// The count badge on a button's corner (the notifications bell, the creator's
// favourites): its text and how the text is drawn.
namespace CountBadge {

// "" below 1, the number up to `cap`, and above it the cap and "+" ("9+", "99+").
QString text(qint64 count, qint64 cap);

// Draws the badge's text centred in `rect`, left to right in either layout
// direction: a count reads "9+" in a right-to-left screen too, never "+9".
void drawText(QPainter& painter, const QRectF& rect, const QString& text);

} // namespace CountBadge
