/*
 * Looks up user-visible texts in per-language JSON tables. The tables are read on first use from
 * the compiled-in resources or a test folder and cached by language code. selectTable() picks the
 * current table, falling back to English, and translate() returns the key itself when no text
 * exists. translateParams() fills "{name}" and counted "{name:key+...}" placeholders from a
 * parameter list, choosing plural forms through pluralForm(). When the current table is Arabic,
 * inserted values are wrapped in Unicode bidi isolates; notification timestamps are reformatted
 * and known server words are translated.
 */
#include "core/app_localizations.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <memory>

#include "core/log.h"

namespace {

using Table = QHash<QString, QString>;
using TablePtr = std::shared_ptr<const Table>;

struct LookupState {
    QHash<QString, TablePtr> cache; // tables read so far, by code
    QString sourceDir; // empty: the compiled-in resources
    TablePtr current; // null until the first selection
    QString currentCode;
};

LookupState& lookupState()
{
    static LookupState s;
    return s;
}

// Reads and parses one table; null when it is missing or not a JSON object.
TablePtr readTable(const QString& code)
{
    // For example, "fr" reads ":/i18n/fr.json", or "<dir>/fr.json" once a source folder is set.
    const QString path = lookupState().sourceDir.isEmpty()
        ? QStringLiteral(":/i18n/%1.json").arg(code)
        : lookupState().sourceDir + QStringLiteral("/%1.json").arg(code);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcI18n) << "Language table not found:" << path;
        return nullptr;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcI18n) << "Language table unreadable:" << path << error.errorString();
        return nullptr;
    }
    auto table = std::make_shared<Table>();
    const QJsonObject obj = doc.object();
    table->reserve(obj.size());
    // Only string values are kept; numbers, nested objects and the like are dropped without a
    // warning.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.value().isString())
            table->insert(it.key(), it.value().toString());
    }
    return table;
}

TablePtr tableFor(const QString& code)
{
    auto& s = lookupState();
    const auto it = s.cache.constFind(code);
    if (it != s.cache.constEnd())
        return it.value();
    TablePtr table = readTable(code);
    // A failed read is not cached, so the file is tried again on the next request for that code.
    if (table)
        s.cache.insert(code, table);
    return table;
}

// Parses the ISO-8601 date-time forms the backend and clients write:
// "2024-05-01", "2024-05-01T14:03", "2024-05-01 14:03:09.123456+02:00",
// "...Z". Without an offset the time is local time.
std::optional<QDateTime> parseIsoDateTime(const QString& text)
{
    // Groups: 1-3 date, 4-5 hour and minute, 6 seconds, 7 fraction, 8 offset. The time part is
    // optional as a whole, and an offset needs a time.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                                                      "(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
                                                      "\\s?(Z|z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digit counts only; QDate rejects days such as 2023-02-30.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    if (m.hasCaptured(7)) {
        // The fraction is padded, then cut to milliseconds: "5" becomes 500 and "123456" becomes
        // 123.
        const QString frac = (m.captured(7) + QStringLiteral("00")).left(3);
        ms = frac.toInt();
    }
    const QTime time = m.hasCaptured(4)
        ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms)
        : QTime(0, 0);
    // Catches hours, minutes or seconds out of range, e.g. 25:00.
    if (!time.isValid())
        return std::nullopt;
    if (!m.hasCaptured(8))
        return QDateTime(date, time);
    const QString zone = m.captured(8);
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, QTimeZone::utc());
    // For example, "+05:30" and "+0530" both give the digits "0530", i.e. 5 h 30 min, an offset of
    // 19800 s; "-02" gives -7200 s.
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
}

const QString kEnglish = QStringLiteral("en");

// The integer a count parameter holds (a number or a text of digits).
std::optional<qint64> countOf(const TranslationParams& params, QStringView name)
{
    const auto param = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
    if (param == params.end())
        return std::nullopt;
    bool ok = false;
    // A QVariant holding 12 or "12" gives 12; "twelve" or a missing value gives none.
    const qint64 n = param->second.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The text of a counted placeholder's inside ("qr:qrCodeCount+scans:scanCount");
// none when a part is malformed or its count is missing.
std::optional<QString> countedText(QStringView spec, const TranslationParams& params)
{
    // For example, spec "qr:qrCodeCount+scans:scanCount" with qrCodeCount 0 and scanCount 3 shows
    // only the scans phrase. With both counts 0 it shows the qr phrase, so some phrase is still
    // shown.
    QStringList shown;
    QString first;
    for (const QStringView part : spec.tokenize(QLatin1Char('+'))) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // A part with no name before the colon or no key after it is malformed, e.g. ":scans" or
        // "qr:".
        if (colon <= 0 || colon == part.size() - 1)
            return std::nullopt;
        const std::optional<qint64> n = countOf(params, part.left(colon));
        if (!n)
            return std::nullopt;
        const QString phrase = AppLocalizations::countText(part.mid(colon + 1).toString(), *n);
        if (first.isEmpty())
            first = phrase;
        // Zero counts are left out of the joined text but still fill `first` as the fallback.
        if (*n != 0)
            shown.append(phrase);
    }
    if (shown.isEmpty())
        return first;
    QString joined = shown.first();
    // More than two phrases nest: the text joined so far becomes {first} of the next countJoin.
    for (qsizetype i = 1; i < shown.size(); ++i)
        joined = AppLocalizations::translate(QStringLiteral("countJoin"))
                     .replace(QLatin1String("{first}"), joined)
                     .replace(QLatin1String("{second}"), shown.at(i));
    return joined;
}

} // namespace

int AppLocalizations::pluralForm(const QString& code, qint64 n)
{
    // Only the magnitude counts, so -1 takes the same form as 1.
    const qint64 a = n < 0 ? -n : n;
    if (code == QLatin1String("ar")) {
        // Arabic: 0, 1 and 2 give forms 0, 1 and 2. Beyond that the last two digits decide: 3-10
        // give 3 (e.g. 105), 11-99 give 4 (e.g. 111), and 0-2 give 5 (e.g. 100, 102).
        const qint64 tail = a % 100;
        if (a == 0)
            return 0;
        if (a == 1)
            return 1;
        if (a == 2)
            return 2;
        if (tail >= 3 && tail <= 10)
            return 3;
        if (tail >= 11)
            return 4;
        return 5;
    }
    // French puts zero with one; English and Turkish only one.
    if (code == QLatin1String("fr"))
        return a <= 1 ? 0 : 1;
    return a == 1 ? 0 : 1;
}

QString AppLocalizations::countText(const QString& key, qint64 n)
{
    const QStringList forms = translate(key).split(QLatin1Char('|'));
    // The form is clamped to the last one given, so a key with fewer forms than the language needs
    // uses its last form; e.g. form 4 of a three-form text picks form 2.
    const int form = std::min<int>(pluralForm(lookupState().currentCode, n), int(forms.size()) - 1);
    QString text = forms.at(form);
    // For example, "{n} scans" with n 3 gives "3 scans".
    return text.replace(QLatin1String("{n}"), QString::number(n));
}

// The object argument is ignored; every instance reads the same shared state.
AppLocalizations AppLocalizations::of(const QObject*) { return AppLocalizations{}; }

QString AppLocalizations::translate(const QString& key)
{
    const TablePtr& table = lookupState().current;
    // Before any table is selected, each key shows as itself, as it also does when the table lacks
    // it.
    if (!table)
        return key;
    return table->value(key, key);
}

QString AppLocalizations::valueText(const QVariant& value)
{
    // Invalid or null variants print as "null".
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Doubles use the shortest digits that read back the same value, without exponent
        // notation, e.g. 2.5 as "2.5".
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return value.toString();
    }
}

QString AppLocalizations::translateParams(const QString& key, const TranslationParams& params)
{
    // One pass over the table's text: a value that itself holds "{name}" is
    // shown as given, never substituted again. The first value of a name wins.
    const QString text = translate(key);
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        // An unclosed brace ends the scan, and the rest is copied as it stands.
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        const QStringView name = QStringView(text).mid(open + 1, close - open - 1);
        if (name.contains(QLatin1Char(':'))) {
            // A counted spec that cannot be filled falls through to a plain lookup of the whole
            // inside as a name.
            if (const std::optional<QString> counted = countedText(name, params)) {
                out += QStringView(text).mid(pos, open - pos);
                out += isolate(*counted);
                pos = close + 1;
                continue;
            }
        }
        const auto param = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
        // With no such parameter, only the brace is copied and the scan resumes just after it. So
        // "{x}" stays literal, and a brace inside it can still open a placeholder.
        if (param == params.end()) {
            out += QStringView(text).mid(pos, open + 1 - pos);
            pos = open + 1;
            continue;
        }
        // For example, "Hi {name}" with name "Ann" gives "Hi Ann", wrapped in isolates under
        // Arabic.
        out += QStringView(text).mid(pos, open - pos);
        out += isolate(valueText(param->second));
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

bool AppLocalizations::isRightToLeft() { return lookupState().currentCode == QLatin1String("ar"); }

QString AppLocalizations::isolate(const QString& part)
{
    if (part.isEmpty() || !isRightToLeft())
        return part;
    // U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE: the part takes its direction
    // from its own first strong letter.
    return QChar(0x2068) + part + QChar(0x2069);
}

QString AppLocalizations::isolateLeftToRight(const QString& part)
{
    if (part.isEmpty() || !isRightToLeft())
        return part;
    // U+2066 LEFT-TO-RIGHT ISOLATE forces left-to-right inside, e.g. for codes mixed into Arabic
    // text.
    return QChar(0x2066) + part + QChar(0x2069);
}

QString AppLocalizations::joinIsolated(const QStringList& parts, const QString& separator)
{
    QString out;
    for (const QString& part : parts) {
        // Empty parts are skipped, so ["a", "", "b"] with ", " gives "a, b" with no doubled
        // separator.
        if (part.isEmpty())
            continue;
        if (!out.isEmpty())
            out += separator;
        out += isolate(part);
    }
    return out;
}

QString AppLocalizations::translateNotification(const QString& key, const TranslationParams& params)
{
    // Without parameters the text comes back untouched, placeholders included.
    if (params.isEmpty())
        return translate(key);
    TranslationParams shown = params;
    for (auto& [name, value] : shown) {
        // Only a string parameter named "at" is reformatted; one that does not parse is shown as
        // given.
        if (name != QLatin1String("at") || value.typeId() != QMetaType::QString)
            continue;
        if (const auto at = parseIsoDateTime(value.toString()))
            value = QLocale::c().toString(at->toLocalTime(), QStringLiteral("yyyy/MM/dd HH:mm"));
    }
    return translateParams(key, shown);
}

QString AppLocalizations::translateTxReason(const QString& key, const TranslationParams& params)
{
    if (params.isEmpty())
        return translate(key);
    return translateParams(key, params);
}

QString AppLocalizations::serverText(const QString& text)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("Unknown"), QStringLiteral("scanOsUnknown")},
        {QStringLiteral("Browser"), QStringLiteral("scanBrowserUnnamed")},
        {QStringLiteral("camera"), QStringLiteral("scanMethodCamera")},
        {QStringLiteral("link"), QStringLiteral("scanMethodLink")},
        {QStringLiteral("app"), QStringLiteral("scanMethodApp")},
        {QStringLiteral("gallery"), QStringLiteral("scanMethodGallery")},
    };
    static const QString separator = QStringLiteral(" \u2014 ");
    // Parts are split on an em dash between spaces. Each part is matched trimmed, but an unmatched
    // part is kept with its spaces.
    QStringList parts = text.split(separator);
    for (QString& part : parts) {
        const auto key = keys.constFind(part.trimmed());
        if (key != keys.constEnd())
            part = translate(*key);
    }
    if (parts.size() > 1) // a translated word beside a name: each keeps its own order
        for (QString& part : parts)
            part = isolate(part);
    return parts.join(separator);
}

std::optional<QString> AppLocalizations::serverText(const std::optional<QString>& text)
{
    return text ? std::optional<QString>(serverText(*text)) : std::nullopt;
}

QString AppLocalizations::getTranslatedThemeName(const QString& name)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("blue"), QStringLiteral("themeBlue")},
        {QStringLiteral("green"), QStringLiteral("themeGreen")},
        {QStringLiteral("orange"), QStringLiteral("themeOrange")},
        {QStringLiteral("purple"), QStringLiteral("themePurple")},
        {QStringLiteral("red"), QStringLiteral("themeRed")},
        {QStringLiteral("custom"), QStringLiteral("themeCustom")},
    };
    // Unknown names fall back to the blue theme's text.
    return translate(keys.value(name, QStringLiteral("themeBlue")));
}

QString AppLocalizations::getTranslatedLanguageName(const QString& code)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("ar"), QStringLiteral("languageArabic")},
        {QStringLiteral("en"), QStringLiteral("languageEnglish")},
        {QStringLiteral("tr"), QStringLiteral("languageTurkish")},
        {QStringLiteral("fr"), QStringLiteral("languageFrench")},
    };
    // Unknown codes fall back to the English language name.
    return translate(keys.value(code, QStringLiteral("languageEnglish")));
}

TranslationParams AppLocalizations::paramsFromJson(const ordered_json& object)
{
    TranslationParams params;
    // Anything but an object yields an empty list.
    if (!object.is_object())
        return params;
    // ordered_json keeps the object's key order in the parameter list.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const ordered_json& v = it.value();
        QVariant value;
        if (v.is_string())
            value = json::toQString(v.get<std::string>());
        else if (v.is_number_integer() && !v.is_number_unsigned())
            value = QVariant::fromValue<qint64>(v.get<qint64>());
        else if (v.is_number_unsigned())
            value = QVariant::fromValue<quint64>(v.get<quint64>());
        else if (v.is_number_float())
            value = v.get<double>();
        else if (v.is_boolean())
            value = v.get<bool>();
        else if (!v.is_null())
            value = QString::fromUtf8(json::dump(v));
        // A JSON null stays an invalid QVariant, which valueText() prints as "null"; arrays and
        // objects arrive as their JSON text.
        params.append({json::toQString(it.key()), value});
    }
    return params;
}

void AppLocalizations::selectTable(const QString& code)
{
    QString chosen = kEnglish;
    // Codes other than ar, tr and fr select English, e.g. "de" or "en_US".
    if (code == QLatin1String("ar") || code == QLatin1String("tr") || code == QLatin1String("fr"))
        chosen = code;
    TablePtr table = tableFor(chosen);
    // A supported language whose table cannot be read falls back to English, and currentCode
    // follows, so plural rules and text direction match the table actually shown.
    if (!table && chosen != kEnglish) {
        chosen = kEnglish;
        table = tableFor(chosen);
    }
    if (!table) {
        // Not even the English table could be read: keys show as themselves.
        static const TablePtr empty = std::make_shared<Table>();
        table = empty;
    }
    lookupState().current = table;
    lookupState().currentCode = chosen;
}

QCoro::Task<void> AppLocalizations::loadLocalizedStrings(QString code)
{
    // The table is chosen synchronously, before the task first returns.
    selectTable(code);
    co_return;
}

QString AppLocalizations::currentTableCode() { return lookupState().currentCode; }

QLocale AppLocalizations::localeFor(const QString& code)
{
    const QLocale::Language language = QLocale::codeToLanguage(code);
    // Arabic's own locale writes Arabic-Indic digits; the Emirates' Arabic
    // keeps the month names and writes 0-9.
    if (language == QLocale::Arabic)
        return QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates);
    return QLocale(language);
}

QLocale AppLocalizations::textLocale() { return localeFor(currentTableCode()); }

const QStringList& AppLocalizations::namedKeys()
{
// Each entry of LUMORA_L10N_NAMED_KEYS contributes its key text, in list order.
#define LUMORA_L10N_KEY_TEXT(ident, key) QStringLiteral(key),
    static const QStringList keys = {LUMORA_L10N_NAMED_KEYS(LUMORA_L10N_KEY_TEXT)};
#undef LUMORA_L10N_KEY_TEXT
    return keys;
}

// Defines one accessor per named key, each a translate() of its key.
#define LUMORA_L10N_DEFINE(ident, key) \
    QString AppLocalizations::ident() { return translate(QStringLiteral(key)); }
LUMORA_L10N_NAMED_KEYS(LUMORA_L10N_DEFINE)
#undef LUMORA_L10N_DEFINE

void AppLocalizations::setTableForTesting(const QString& code, const QHash<QString, QString>& table)
{
    // Only fills the cache: the table takes effect when selectTable() is next called with that
    // code, and no file is read for it.
    lookupState().cache.insert(code, std::make_shared<const Table>(table));
}

void AppLocalizations::setTableSourceForTesting(const QString& dir)
{
    lookupState().sourceDir = dir;
    // Cached tables are dropped, so the next selection reads from the new folder; the current
    // table stays until then.
    lookupState().cache.clear();
}

// Drops the cache, the source folder and the selection, so translate() returns keys again.
void AppLocalizations::resetForTesting() { lookupState() = LookupState{}; }

QString AppLocalizationsDelegate::languageCode(const QLocale& locale)
{
    // For example, a French locale gives "fr"; the country is ignored.
    return QLocale::languageToCode(locale.language());
}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale)
{
    const QString code = languageCode(locale);
    return code == QLatin1String("en") || code == QLatin1String("ar") || code == QLatin1String("tr")
        || code == QLatin1String("fr");
}

QCoro::Task<AppLocalizations> AppLocalizationsDelegate::load(QLocale locale)
{
    QCoro::Task<void> loading = AppLocalizations::loadLocalizedStrings(languageCode(locale));
    co_await std::move(loading);
    // The returned object holds nothing itself; lookups go through the shared state just selected.
    co_return AppLocalizations{};
}
