#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A text field entered in several languages: either a JSON object of
// language code -> text (optionally with "_default"), or a plain text that
// stands for every language. Never throws; malformed JSON is a plain text.
class LangText {
public:
    using Map = QList<QPair<QString, QString>>;

    // The entries in member order; {"_default": raw} when raw is not a JSON
    // object; empty for an empty raw text.
    static Map decode(const QString& raw);
    // The text for `lang`: the first member among lang, "en", "ar", "_default"
    // (an empty text counts), else the first member; raw itself when the
    // decoded map is empty.
    static QString resolve(const QString& raw, const QString& lang);
};
