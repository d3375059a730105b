#pragma once

#include <QLocale>
#include <QString>

// One interface language on offer.
struct LanguageConfig {
    QString code; // two-letter language code
    QString nativeName; // the language's name in itself
    bool isRTL = false; // written right to left

    // A locale with `code` as its language.
    QLocale locale() const { return QLocale(QLocale::codeToLanguage(code)); }
};
