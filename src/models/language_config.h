#pragma once

#include <QLocale>
#include <QString>

#include "core/app_localizations.h"

// One interface language on offer.
struct LanguageConfig {
    QString code; // two-letter language code
    QString nativeName; // the language's name in itself
    bool isRTL = false; // written right to left

    // A locale with `code` as its language, writing the program's digits
    // (AppLocalizations::localeFor).
    QLocale locale() const { return AppLocalizations::localeFor(code); }
};
