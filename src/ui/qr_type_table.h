#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "core/icon_glyph.h"

// How every list, card, sheet and filter of saved codes, history entries and
// organisation codes presents a content type: one icon, one colour and one
// name, chosen from the type key (a created code's data type, a history
// group's result type name, an organisation code's type). Keys are matched
// after lower-casing; a key that matches none ("text" included) gets the
// text row.

// The icon of a type: a Material glyph in its style's font, or the brand glyph.
IconGlyph qrTypeIcon(const QString& type);
// The colour of a type; on a dark theme (`dark`) a service whose brand colour is too dark for
// the dark surfaces shows its light mark instead.
QColor qrTypeColor(const QString& type, bool dark = false);
// The localization key of a type's name ("qrTypeUrl" ...).
QString qrTypeKey(const QString& type);

// The order in which the lists offer types: 39 lower-case keys.
const QStringList& qrTypeOrder();
// The position of a key in that order (case ignored); -1 for a key not in it.
int qrTypeOrderIndex(const QString& type);
// The types a list offers in its filter: the entries' type keys lower-cased,
// each kept once, sorted by their position in the type order (keys not in the
// order come first, in the order they were met).
QStringList qrAvailableTypes(const QStringList& entryTypes);

// Font families of the Material icon styles the table uses. When a style's
// font is not compiled in, its glyphs come from the filled font.
QString materialOutlinedFamily();
QString materialRoundFamily();
