#pragma once

#include <QColor>
#include <QString>

#include "core/icon_glyph.h"
#include "models/qr_result.h"
#include "core/theme/base_theme.h"

// How the reader presents each kind of content: the title, colour and icons of
// its card, what its action button does, and the labels of its fields.
struct QRResultPresentation {
    // What the action button of a kind does.
    enum class Action {
        open,
        location,
        wifi,
        contact,
        event,
        copy
    };
    enum class ThemeColor {
        none,
        primary,
        secondary
    };

    QString title; // localization key, or the service's own name
    bool titleIsKey = true;
    QColor color; // invalid: a colour of the theme (themeColor)
    ThemeColor themeColor = ThemeColor::none;
    IconGlyph headerIcon;
    QString actionLabelKey;
    IconGlyph actionIcon;
    Action action = Action::open;

    // The presentation of a kind, its title as shown and its colour in a theme.
    static QRResultPresentation of(QRResultType type);
    static QString typeLabel(QRResultType type);
    static QColor typeColor(QRResultType type, const ThemeData& theme);
    // The label colour on the action button: white on the fixed colours of the
    // kinds; on a colour taken from the theme, the theme's own colour for text
    // on it (white in light themes, dark in dark themes, where it is light).
    QColor onColor(const ColorScheme& cs) const;
    // A field label as shown: the text of its key for the known labels, any
    // other label as it is. Values are never translated.
    static QString translateFieldLabel(const QString& label);
    // The non-empty fields as "label: value" lines.
    static QString formatAllFieldsForCopy(const QRResult& result);
};
