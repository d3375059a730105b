#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "core/app_localizations_keys.h"
#include "core/json.h"

class QObject;

// Placeholder values for translateParams, applied in list order.
using TranslationParams = QList<QPair<QString, QVariant>>;

// Looks every user-visible text up by key in the current language table.
//
// There is one current table for the whole process; every AppLocalizations
// value answers from it, so all members are static and an instance is only a
// handle (AppLocalizations::of(widget).settings() and
// AppLocalizations::settings() are the same call).
//
// The four tables ("en", "fr", "tr", "ar") are compiled in as the resources
// ":/i18n/<code>.json", flat JSON objects of key -> text. Each is read once and
// kept. Until a table is selected every lookup answers the key itself, and a
// key the current table lacks also answers as the key (no fall-back to
// another language).
class AppLocalizations {
public:
    // The handle for a widget; the widget is not needed since the table is shared.
    static AppLocalizations of(const QObject* context = nullptr);

    static QString translate(const QString& key);
    // translate(key), then for each (name, value) in order every "{name}" in the
    // text so far is replaced by the value's text form (numbers in decimal,
    // a null QVariant as "null", booleans as "true"/"false"), isolated
    // (isolate()) in a right-to-left language.
    //
    // A count that names a thing takes the thing's plural form: "{name:key}"
    // in a text is the count `name` written through countText(key, count).
    // Several counts joined by "+" ("{qr:qrCodePlural+scans:scanPlural}") are
    // each written so, a count of zero left out (all zero: the first one
    // shown), and joined by the table's "countJoin" ("{first} and {second}").
    // A count whose parameter is missing leaves the placeholder as it stands.
    static QString translateParams(const QString& key, const TranslationParams& params);
    // The text of `key` for the count `n`: the key's text holds one form per
    // plural class of the language, separated by "|" ("one|other" in English,
    // French and Turkish; "zero|one|two|few|many|other" in Arabic), and
    // "{n}" in the chosen form is the count in decimal.
    static QString countText(const QString& key, qint64 n);
    // The index of the plural form of `n` in a text of the language `code`.
    static int pluralForm(const QString& code, qint64 n);
    // For organisation notifications. Empty params: translate(key). An "at"
    // value that is a text holding an ISO-8601 date-time is shown as that
    // instant in local time, "yyyy/MM/dd HH:mm"; any other "at" is used as is.
    static QString translateNotification(const QString& key, const TranslationParams& params);
    // For wallet transaction reasons. Empty params: translate(key).
    static QString translateTxReason(const QString& key, const TranslationParams& params);
    // A text the server composed of its own fixed English words, as the
    // program shows it: each fixed word ("Unknown", a system the server could
    // not name; "Browser", a browser it could not name; a scan's method
    // "camera", "gallery", "link" or "app") in the current language, every other name (a
    // system, a browser, the program) as it stands. Parts joined by " — " ("Unknown — Browser") are each shown so.
    // Every page and report that shows such a text goes through this.
    static QString serverText(const QString& text);
    // The same for a text the server may have left out (none stays none).
    static std::optional<QString> serverText(const std::optional<QString>& text);
    static QString getTranslatedThemeName(const QString& name);
    static QString getTranslatedLanguageName(const QString& code);

    // The text form of a value (before isolation; see translateParams).
    static QString valueText(const QVariant& value);

    // Bidirectional isolation of the parts of a composed line: a Latin name,
    // a code, a date, a number or a signed amount inside a sentence of a
    // right-to-left language keeps its own order and leaves the sentence's
    // order whole (a name never trails the date after it, a code's brackets
    // stay paired, "-1 QR" never reads "QR 1-"). Every composed line goes
    // through these; translateParams isolates each value it inserts. In a
    // left-to-right language, and for an empty part, the part is returned as
    // it is.
    //
    // Whether the current table is of a right-to-left language.
    static bool isRightToLeft();
    // The part between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL
    // ISOLATE (U+2069): its direction is that of its first letter (left to
    // right when it has none, as a date or a number).
    static QString isolate(const QString& part);
    // The part between LEFT-TO-RIGHT ISOLATE (U+2066) and U+2069: a code, a
    // signed amount, anything that reads left to right whatever it holds.
    static QString isolateLeftToRight(const QString& part);
    // The parts, each isolated, joined by `separator`; empty parts left out.
    static QString joinIsolated(const QStringList& parts, const QString& separator);
    // Parameters as the backend stores them (a JSON object), in member order.
    // Integers stay integers, null stays null; non-objects give no parameters.
    static TranslationParams paramsFromJson(const ordered_json& object);

    // Makes the table of `code` current: "ar", "tr" or "fr" select their own
    // table, any other code selects English; a table that cannot be read also
    // selects English. Completes without waiting on anything.
    static QCoro::Task<void> loadLocalizedStrings(QString code);
    // The synchronous form of loadLocalizedStrings.
    static void selectTable(const QString& code);
    // The code of the current table; empty before the first selection.
    static QString currentTableCode();

    // The locale numbers and dates of the language `code` are written in: its
    // month and day names, and in every language the digits 0-9, as the
    // tables' own texts and every count in them are written (Arabic included:
    // Arabic as written in the United Arab Emirates, whose digits are these).
    // Any other code: the locale of its language.
    static QLocale localeFor(const QString& code);
    // localeFor(currentTableCode()).
    static QLocale textLocale();

    // The keys that have a named accessor below.
    static const QStringList& namedKeys();

    // Named accessors: each returns translate() of the key of the same name
    // (the key "delete", a C++ keyword, is read by delete_()).
#define LUMORA_L10N_DECLARE(ident, key) static QString ident();
    LUMORA_L10N_NAMED_KEYS(LUMORA_L10N_DECLARE)
#undef LUMORA_L10N_DECLARE

    // Test support: install a table for a code (used instead of the resource),
    // read tables from `dir`/<code>.json instead of the resources, and forget
    // every cached table and the current selection.
    static void setTableForTesting(const QString& code, const QHash<QString, QString>& table);
    static void setTableSourceForTesting(const QString& dir);
    static void resetForTesting();
};

// The toolkit-facing side of the lookup: which locales the program has tables
// for, and loading the table of a locale.
class AppLocalizationsDelegate {
public:
    // True when the locale's language is "en", "ar", "tr" or "fr" (any country).
    static bool isSupported(const QLocale& locale);
    // Selects the locale's table and answers a handle on it.
    static QCoro::Task<AppLocalizations> load(QLocale locale);
    // Always true: the table is selected again on every rebuild.
    static bool shouldReload() { return true; }
    // The two-letter language code of a locale ("fr" for fr_CA).
    static QString languageCode(const QLocale& locale);
};

// The current language's text of a key (shorthand for AppLocalizations::translate).
inline QString loc(const QString& key) { return AppLocalizations::translate(key); }
inline QString loc(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }
