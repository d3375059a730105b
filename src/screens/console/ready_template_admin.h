#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "models/qr_style_options.h"
#include "models/qr_template.h"
#include "models/ready_template.h"
#include "services/templates/template_randomizer.h"

// The rules of the console's ready-template administration as plain
// functions over records: the kind tiles, the order to persist, the centre
// icon of a row's built-in value, the colour candidates of the icon plate,
// names in one or several languages, and the records and template JSON the
// tab and the detail page send.
namespace ReadyTemplateAdmin {

// The value of the kind tile that stands for no specific kind.
inline const QString kNoKindTile = QStringLiteral("__random_no_type__");

// One tile of the kind dialog: the kind (kNoKindTile for the last) and its title key.
struct KindTile {
    QString kind;
    QString titleKey;
};
// The 39 content kinds in the randomizer's order, then the no-kind tile.
const QList<KindTile>& kindTiles();
// The kind the randomizer is asked for: none for the no-kind tile.
std::optional<QString> kindOfTile(const QString& tileValue);

// The row's name in `lang`, trimmed ("" when empty: the card shows "templateUnnamed").
QString displayName(const ReadyTemplate& row, const QString& lang);

// The list after moving the row at `from` onto `to`; nothing for an invalid move
// (equal indexes or one outside the list).
std::optional<QList<ReadyTemplate>> moved(const QList<ReadyTemplate>& rows, int from, int to);

// Saves one row with a sort order; the saved row or nothing.
using SaveOrder = std::function<QCoro::Task<std::optional<ReadyTemplate>>(ReadyTemplate row, qint64 sortOrder)>;
struct PersistOutcome {
    QList<ReadyTemplate> rows; // saved rows replace their own
    QList<int> written; // indexes sent, in order
    bool failed = false; // some save came back empty
};
// Sends, one after another, every row whose stored sort order differs from its
// index, with the index as its sort order. `stillShown` is asked after each
// save; once it answers false no further row is sent.
QCoro::Task<PersistOutcome> persistOrder(QList<ReadyTemplate> rows, SaveOrder save,
                                         std::function<bool()> stillShown = {});

// The content kind of a built-in icon value: what follows "brand:", without a
// trailing "+logo"; none for anything else.
std::optional<QString> extractKind(const std::optional<QString>& builtinIcon);
// The built-in value for the detail page's switches.
std::optional<QString> builtinFor(const std::optional<QString>& kind, bool useTypeIcon, bool useAppLogo);

// The light colour of a style, white when it is fully transparent.
QRgb qrLight(const QRStyleOptions& style);

// The detail page's centre-icon switches as a row opens.
struct IconOptions {
    std::optional<QString> kind;
    bool useTypeIcon = false;
    bool useAppLogo = false;
    bool iconBg = true;
    QRgb iconBgColor = 0xFFFFFFFF;
};
IconOptions initialIconOptions(const ReadyTemplate& row);
// Whether the recomputed icon sits on a plate: always without the glyph.
bool plateOn(const IconOptions& options);

// The candidate plate colours, each ARGB value once.
QList<QRgb> colorCandidates(const QRStyleOptions& style, QRgb originalDark);

// The style with a centre icon (on `plateColor`, or a fully transparent plate
// when `plate` is off), or without centre icon and plate when there is no image.
QRStyleOptions withCentreIcon(QRStyleOptions style, const std::optional<QByteArray>& image, bool plate,
                              QRgb plateColor);

// An edited name written back into a stored name: a stored JSON object of
// languages keeps its other entries and gets `edited` for `lang` (appended when
// absent); a plain stored name becomes the edited text.
QString mergedName(const QString& stored, const QString& edited, const QString& lang);

// The template id of a new ready row.
QString freshTemplateId(qint64 microsSinceEpoch);

// The template JSON of one of this device's designs published as a new row:
// type premium, the name, a fresh template id and no picture handles.
ordered_json publishJson(const QRTemplate& source, const QString& name, qint64 microsSinceEpoch);

// What the detail page sends for a save: the template JSON and the row name.
struct DetailSave {
    ordered_json templateJson;
    QString rowName;
    bool published = false;
    std::optional<QString> id;
};
DetailSave detailSave(const ReadyTemplate& row, const QRStyleOptions& style, const QString& name,
                      const QString& description, const QString& lang, bool asCopy, qint64 microsSinceEpoch);

// The row name of a random design: "<prefix> <ms % 10000>".
QString randomName(const QString& prefix, qint64 msSinceEpoch);
// The template of a random design saved as a new row.
QRTemplate randomRecord(const RandomTemplateResult& result, const QString& name, qint64 microsSinceEpoch,
                        const QDateTime& now);
// The built-in value of a random design: its glyph only when it used one.
std::optional<QString> randomBuiltin(const RandomTemplateResult& result);
// What a regenerate asks for: the kind only after a glyph design, transparent
// after a fully transparent light colour.
struct RandomRequest {
    std::optional<QString> kind;
    bool transparent = false;
};
RandomRequest regenerateRequest(const RandomTemplateResult& result);

// A decoded text as the test result shows it: the first 80 characters and "…" after a longer one.
QString decodedPreview(const QString& text);

} // namespace ReadyTemplateAdmin
