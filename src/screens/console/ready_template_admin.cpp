/*
 * Pure helpers behind the console's ready-template administration. They turn stored rows, built-in
 * icon strings and style options into what the tab and the detail page show, and into what they
 * send back. The built-in icon value is a small string form: "brand:<kind>", optionally followed
 * by "+logo", or "app_logo". extractKind, builtinFor, initialIconOptions and randomBuiltin all
 * read or write it through the same three constants. Names can be plain text or a JSON object
 * keyed by language, and mergedName edits one language while keeping the rest. persistOrder is the
 * coroutine here: it awaits a caller-given save for each changed row, one after another.
 */
#include "screens/console/ready_template_admin.h"

#include <QColor>

#include "models/lang_text.h"
#include "ui/qr_type_table.h"

namespace ReadyTemplateAdmin {

namespace {

// These three strings make up the whole built-in icon form, so every stored value is read against
// them.
const QString kTplBrandPrefix = QStringLiteral("brand:");
const QString kTplLogoSuffix = QStringLiteral("+logo");
const QString kTplAppLogo = QStringLiteral("app_logo");

// The stored text as a JSON object of languages, when it is one.
std::optional<ordered_json> tplLanguageObject(const QString& stored)
{
    // A cheap brace check comes first, so an ordinary name never reaches the JSON parser. A name
    // that starts with "{" but does not parse, or parses to an array, still counts as plain text.
    const QString trimmed = stored.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return std::nullopt;
    std::optional<ordered_json> parsed = json::parse(trimmed.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

const QList<KindTile>& kindTiles()
{
    // The list is built once, on the first call, from a function-local static, and stays fixed
    // after that.
    static const QList<KindTile> tiles = [] {
        QList<KindTile> out;
        // The kinds come in the randomizer's own order, titled as every type list titles them.
        for (const QString& kind : TemplateRandomizer::kinds())
            out.append(KindTile{kind, qrTypeKey(kind)});
        // The no-kind tile always comes last, after every randomizer kind.
        out.append(KindTile{kNoKindTile, QStringLiteral("adminTplRandomNoType")});
        return out;
    }();
    return tiles;
}

std::optional<QString> kindOfTile(const QString& tileValue)
{
    // An empty tile value is treated like the no-kind tile, so neither asks the randomizer for a
    // kind. Any other value passes through unchecked.
    if (tileValue.isEmpty() || tileValue == kNoKindTile)
        return std::nullopt;
    return tileValue;
}

QString displayName(const ReadyTemplate& row, const QString& lang) { return row.displayName(lang).trimmed(); }

std::optional<QList<ReadyTemplate>> moved(const QList<ReadyTemplate>& rows, int from, int to)
{
    const int count = int(rows.size());
    // `to` is checked against the original count. It may be count-1, which after the removal is
    // the end of the shorter list.
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return std::nullopt;
    // Example: rows A,B,C,D with from 0 and to 2. Taking A leaves B,C,D, and inserting at 2 gives
    // B,C,A,D, so `to` is the index the row ends up at.
    QList<ReadyTemplate> out = rows;
    const ReadyTemplate row = out.takeAt(from);
    out.insert(to, row);
    return out;
}

QCoro::Task<PersistOutcome> persistOrder(QList<ReadyTemplate> rows, SaveOrder save, std::function<bool()> stillShown)
{
    // The rows start as the caller's list, so a row that was not saved keeps its old data.
    PersistOutcome outcome;
    outcome.rows = rows;
    for (int i = 0; i < int(rows.size()); ++i) {
        const ReadyTemplate row = rows.at(i);
        // Rows already at their sort order are skipped and not recorded. For example, sort orders
        // 0,2,1 send indexes 1 and 2 only.
        if (row.sortOrder == i)
            continue;
        // The index is recorded before the save is awaited, so `written` also holds indexes whose
        // save failed or was the last one before stopping.
        outcome.written.append(i);
        QCoro::Task<std::optional<ReadyTemplate>> saving = save(row, i);
        const std::optional<ReadyTemplate> saved = co_await std::move(saving);
        // This is checked after the await because the view may have gone while waiting. The
        // failure of this last save is still reported, but later rows stay unsent and this save is
        // not merged into the rows.
        if (stillShown && !stillShown()) {
            outcome.failed = outcome.failed || !saved;
            co_return outcome;
        }
        if (!saved) {
            outcome.failed = true;
            continue;
        }
        // Rows are matched by id rather than by index, and every row with that id is replaced.
        for (ReadyTemplate& kept : outcome.rows) {
            if (kept.id == saved->id)
                kept = *saved;
        }
    }
    co_return outcome;
}

std::optional<QString> extractKind(const std::optional<QString>& builtinIcon)
{
    // Example: "brand:k+logo" gives "k", "brand:" gives an empty kind, and "app_logo" or no value
    // gives none.
    if (!builtinIcon || !builtinIcon->startsWith(kTplBrandPrefix))
        return std::nullopt;
    QString rest = builtinIcon->mid(kTplBrandPrefix.size());
    if (rest.endsWith(kTplLogoSuffix))
        rest.chop(kTplLogoSuffix.size());
    return rest;
}

std::optional<QString> builtinFor(const std::optional<QString>& kind, bool useTypeIcon, bool useAppLogo)
{
    // The type icon needs a kind; without one its switch is ignored. With both switches and kind
    // "k" the result is "brand:k+logo", which extractKind reads back as "k".
    if (useTypeIcon && kind)
        return kTplBrandPrefix + *kind + (useAppLogo ? kTplLogoSuffix : QString());
    if (useAppLogo)
        return kTplAppLogo;
    return std::nullopt;
}

QRgb qrLight(const QRStyleOptions& style)
{
    // Only the all-zero ARGB value is replaced. A transparent colour with nonzero RGB bits is
    // returned as it is.
    return style.colors.light == 0x00000000u ? QRgb(0xFFFFFFFFu) : style.colors.light;
}

IconOptions initialIconOptions(const ReadyTemplate& row)
{
    IconOptions o;
    const QString builtin = row.builtinIcon.value_or(QString());
    o.kind = extractKind(row.builtinIcon);
    // This follows the prefix alone, so "brand:" with an empty kind still turns it on, with an
    // empty kind.
    o.useTypeIcon = builtin.startsWith(kTplBrandPrefix);
    // The logo is on for the bare "app_logo" and for any value ending in "+logo", matching both
    // outputs of builtinFor.
    o.useAppLogo = builtin == kTplAppLogo || builtin.endsWith(kTplLogoSuffix);
    const QRStyleOptions& style = row.design.styleOptions;
    // A stored plate colour of zero is what withCentreIcon writes for a plate turned off. No
    // stored colour counts as plate on, filled with the QR light colour.
    o.iconBg = !(style.centerIconBg && *style.centerIconBg == 0x00000000u);
    if (style.centerIconBg && *style.centerIconBg != 0x00000000u)
        o.iconBgColor = *style.centerIconBg;
    else
        o.iconBgColor = qrLight(style);
    return o;
}

// A plate is forced on unless there is a glyph to draw, that is, both useTypeIcon and a kind. Only
// then does iconBg decide.
bool plateOn(const IconOptions& options) { return options.iconBg || !(options.useTypeIcon && options.kind); }

QList<QRgb> colorCandidates(const QRStyleOptions& style, QRgb originalDark)
{
    // Order matters: the style's light colour first, then the fixed values with the original dark
    // colour among them. Duplicates keep their first position, so a white light colour merges with
    // the white that follows and the list gets shorter.
    const QRgb ordered[] = {qrLight(style), 0xFFFFFFFFu, 0xFF000000u, originalDark, 0xFFF44336u, 0xFF2196F3u,
                            0xFF4CAF50u,    0xFFFFC107u, 0xFF9C27B0u, 0xFF009688u,  0xFFE91E63u};
    QList<QRgb> out;
    for (const QRgb c : ordered) {
        if (!out.contains(c))
            out.append(c);
    }
    return out;
}

QRStyleOptions withCentreIcon(QRStyleOptions style, const std::optional<QByteArray>& image, bool plate, QRgb plateColor)
{
    // An empty byte array counts as no image, and the plate colour is cleared with it.
    if (!image || image->isEmpty()) {
        style.centerIconBytes.reset();
        style.centerIconBg.reset();
        return style;
    }
    style.centerIconBytes = *image;
    // A plate turned off is stored as colour zero rather than removed, and initialIconOptions
    // reads that back as iconBg false.
    style.centerIconBg = plate ? plateColor : QRgb(0x00000000u);
    return style;
}

QString mergedName(const QString& stored, const QString& edited, const QString& lang)
{
    // Example: stored {"en":"Menu"}, edited "Carte", lang "fr" gives {"en":"Menu","fr":"Carte"}.
    // The existing key order is kept.
    std::optional<ordered_json> object = tplLanguageObject(stored);
    if (!object)
        return edited;
    (*object)[json::toStd(lang)] = json::toStd(edited);
    return QString::fromUtf8(json::dump(*object));
}

QString freshTemplateId(qint64 microsSinceEpoch)
{
    // Two calls with the same microsecond value give the same id.
    return QStringLiteral("ready_") + QString::number(microsSinceEpoch);
}

ordered_json publishJson(const QRTemplate& source, const QString& name, qint64 microsSinceEpoch)
{
    ordered_json out = source.toJson();
    out["id"] = json::toStd(freshTemplateId(microsSinceEpoch));
    out["type"] = "premium";
    out["name"] = json::toStd(name);
    // Only the design is published: the pictures are files of this device.
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        out[key] = nullptr;
    return out;
}

DetailSave detailSave(const ReadyTemplate& row, const QRStyleOptions& style, const QString& name,
                      const QString& description, const QString& lang, bool asCopy, qint64 microsSinceEpoch)
{
    DetailSave out;
    QRTemplate design = row.design;
    design.styleOptions = style;
    out.templateJson = design.toJson();
    if (asCopy)
        out.templateJson["id"] = json::toStd(freshTemplateId(microsSinceEpoch));
    out.templateJson["type"] = "premium";
    // The template name and the row name are merged separately, each from its own stored value, so
    // their other languages can differ.
    out.templateJson["name"] = json::toStd(mergedName(row.design.name, name, lang));
    out.templateJson["description"] = json::toStd(description);
    out.rowName = mergedName(row.name, name, lang);
    out.published = asCopy ? false : row.published;
    // A copy gets a fresh template id, no row id and published false, so the caller creates a new
    // row instead of updating this one.
    if (!asCopy)
        out.id = row.id;
    return out;
}

QString randomName(const QString& prefix, qint64 msSinceEpoch)
{
    // Only the last four decimal digits are kept, without leading zeros: 1700000012345 gives
    // "<prefix> 2345", and 1700000010045 gives "<prefix> 45".
    return prefix + QLatin1Char(' ') + QString::number(msSinceEpoch % 10000);
}

QRTemplate randomRecord(const RandomTemplateResult& result, const QString& name, qint64 microsSinceEpoch,
                        const QDateTime& now)
{
    QRTemplate t;
    // The "rand_" prefix keeps these ids apart from the "ready_" ids of freshTemplateId.
    t.id = QStringLiteral("rand_") + QString::number(microsSinceEpoch);
    t.name = name;
    t.description = QString();
    t.styleOptions = result.style;
    t.createdAt = now;
    t.isFavorite = false;
    t.type = QRTemplateType::premium;
    t.isMerged = true;
    // Placement is fixed for every random design: centre 0.5, 0.5 and scale 0.25.
    t.qrX = 0.5;
    t.qrY = 0.5;
    t.qrScale = 0.25;
    t.lockedCenterIcon = false;
    t.ownedFromReady = false;
    t.sharedImport = false;
    return t;
}

std::optional<QString> randomBuiltin(const RandomTemplateResult& result)
{
    if (!result.usedIcon)
        return std::nullopt;
    // "+logo" is never appended, so a random design's built-in value carries the glyph only.
    return kTplBrandPrefix + result.kind;
}

RandomRequest regenerateRequest(const RandomTemplateResult& result)
{
    RandomRequest r;
    // A design made without a glyph asks for no kind when it is regenerated.
    if (result.usedIcon)
        r.kind = result.kind;
    // Transparency is detected the same way qrLight detects it: the exact ARGB value zero.
    r.transparent = result.style.colors.light == 0x00000000u;
    return r;
}

QString decodedPreview(const QString& text)
{
    // Lengths count UTF-16 code units, so a character outside the basic plane uses two of the 80.
    // A text of exactly 80 units is shown whole, without the ellipsis.
    if (text.size() <= 80)
        return text;
    return text.left(80) + QChar(0x2026);
}

} // namespace ReadyTemplateAdmin
