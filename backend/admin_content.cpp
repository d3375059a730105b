#include "admin_content.h"

#include "account_auth.h"
#include "code_functions.h"
#include "identity.h"
#include "media_store.h"
#include "request_limits.h"
#include "store.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QSqlQuery>

namespace admincontent {

namespace {

constexpr qsizetype kMaxIconBytes = 2 * 1024 * 1024;
// Icons of one save: one per language, with room for languages to come.
constexpr qsizetype kMaxIcons = 16;
// Pixels of one icon and of all icons of one save, read from each image's
// header before it is decoded: a small file that claims a huge picture
// would otherwise hold the server for seconds.
constexpr int kMaxIconSide = 4096;
constexpr qint64 kMaxSavePixels = 2LL * kMaxIconSide * kMaxIconSide;

// A device code in a form the app makes: a random UUID in its canonical
// lower-case text, or "win_" and the Windows device id (a GUID, braced as
// Windows keeps it). Anything else (a fragment, a code with a blank or a
// letter outside ASCII in it) names no device of the app.
bool isDeviceCode(const QString& device)
{
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    static const QRegularExpression windows(QRegularExpression::anchoredPattern(
        QStringLiteral("win_(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}|"
                       "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})")));
    return uuid.match(device).hasMatch() || windows.match(device).hasMatch();
}

Result refused(const char* code)
{
    Result result;
    result.error = QString::fromLatin1(code);
    return result;
}

QString randomSuffix()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    quint64 bits = quint64(Store::newId());
    for (int i = 0; i < 8; ++i) {
        text += QLatin1Char(alphabet[bits % 36]);
        bits /= 36;
    }
    return text;
}

} // namespace

Result setSetting(Store& store, const QString& key, const QString& value)
{
    static const QRegularExpression keyPattern(QStringLiteral("^[a-z0-9_]{1,64}$"));
    if (!keyPattern.match(key).hasMatch())
        return refused("invalid_key");
    if (!limits::textWithin(value, limits::kLongChars))
        return refused("invalid_request");
    static const QStringList jsonKeys{QStringLiteral("pro_section"), QStringLiteral("welcome_gift"),
                                      QStringLiteral("web_ads"), QStringLiteral("web_site")};
    const Json parsed = jsonKeys.contains(key) ? parseJson(value.toUtf8()) : Json();
    if (jsonKeys.contains(key) && parsed.is_discarded())
        return refused("invalid_value");
    // A gift the organisations could not be given is refused, not stored to
    // be passed over at every sign-up.
    if (key == QLatin1String("welcome_gift") && !readGift(parsed))
        return refused("invalid_amount");
    const QString now = isoNow();
    store.exec(
        QStringLiteral("INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, ?) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at"),
        {key, value, now});
    Result result;
    result.row = Json{{"key", utf8(key)}, {"value", utf8(value)}, {"updated_at", utf8(now)}};
    return result;
}

std::optional<Gift> readGift(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<qint64> qr = limits::wholeIn(value, "qr", 0, limits::kMaxQr);
    const std::optional<qint64> scans = limits::wholeIn(value, "scans", 0, limits::kMaxScans);
    if (!qr || !scans)
        return std::nullopt;
    return Gift{*qr, *scans};
}

bool isValidAdContent(const Json& content)
{
    if (!content.is_object())
        return false;
    static const QRegularExpression langPattern(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
    for (const auto& [lang, fields] : content.items()) {
        if (!langPattern.match(qstr(lang)).hasMatch())
            return false;
        if (fields.is_null())
            continue;
        if (!fields.is_object())
            return false;
        for (const auto& [field, value] : fields.items()) {
            if (!limits::textWithin(qstr(field), limits::kCodeChars))
                return false;
            if (value.is_null())
                continue;
            if (!value.is_string() || !limits::textWithin(qstr(value.get<std::string>()), limits::kLongChars))
                return false;
        }
    }
    return true;
}

namespace {

// Icon files of an ad are named "<ad id>_<lang>_<random>.<ext>".
QStringList adIconFiles(Store& store, qint64 adId)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT name FROM media WHERE bucket = 'ad-icons' AND name LIKE ?"),
                              {QString::number(adId) + QStringLiteral("_%")});
    QStringList names;
    while (q.next()) {
        // LIKE's "_" is a wildcard; the prefix is checked exactly here.
        const QString name = q.value(0).toString();
        if (name.startsWith(QString::number(adId) + QLatin1Char('_')))
            names << name;
    }
    return names;
}

// True when an "icon" of the content names the stored file.
bool contentNames(const Json& content, const QString& name)
{
    const std::string suffix = "/media/ad-icons/" + utf8(name);
    for (const auto& [lang, fields] : content.items()) {
        if (!fields.is_object())
            continue;
        const auto icon = fields.find("icon");
        if (icon == fields.end() || !icon->is_string())
            continue;
        const std::string& url = icon->get_ref<const std::string&>();
        if (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// "sort_order" of a save: a whole number within the bound, either sign.
std::optional<qint64> sortOrderOf(const Json& request)
{
    return limits::wholeIn(request, "sort_order", -limits::kMaxSortOrder, limits::kMaxSortOrder);
}

// "id" of a save: absent or empty = a new row; 0 for an id that names nothing.
std::optional<qint64> saveIdOf(const Json& request, bool* given)
{
    const auto it = request.find("id");
    *given = it != request.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty());
    if (!*given)
        return std::nullopt;
    if (!it->is_string() && !it->is_number_integer())
        return std::nullopt;
    return limits::idOf(*it).value_or(0);
}

} // namespace

Result saveAd(Store& store, MediaStore& media, const Json& request)
{
    if (!request.is_object())
        return refused("invalid_request");
    const auto content = request.find("content");
    const std::optional<qint64> order = sortOrderOf(request);
    const auto active = request.find("active");
    const auto icons = request.find("icons");
    bool update = false;
    const std::optional<qint64> givenId = saveIdOf(request, &update);
    if (content == request.end() || !isValidAdContent(*content) || !order || active == request.end()
        || !active->is_boolean() || (update && !givenId))
        return refused("invalid_request");
    if (icons != request.end() && (!icons->is_object() || qsizetype(icons->size()) > kMaxIcons))
        return refused("invalid_request");

    struct Icon {
        QString lang;
        QByteArray bytes;
        QString type;
    };
    QList<Icon> decoded;
    qint64 pixels = 0;
    if (icons != request.end()) {
        static const QRegularExpression langPattern(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
        for (const auto& [lang, data] : icons->items()) {
            if (!data.is_string() || !langPattern.match(qstr(lang)).hasMatch())
                return refused("invalid_request");
            const std::string& text = data.get_ref<const std::string&>();
            // Base64 of more than 2 MB is refused before it is decoded.
            if (qint64(text.size()) > (kMaxIconBytes / 3 + 1) * 4)
                return refused("invalid_image");
            const auto bytes = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                              QByteArray::AbortOnBase64DecodingErrors);
            if (!bytes || bytes.decoded.isEmpty() || bytes.decoded.size() > kMaxIconBytes)
                return refused("invalid_image");
            const QString type = MediaStore::sniffImageType(*bytes);
            if (type.isEmpty())
                return refused("invalid_image");
            QBuffer buffer;
            buffer.setData(*bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            if (!size.isValid() || size.width() > kMaxIconSide || size.height() > kMaxIconSide)
                return refused("invalid_image");
            pixels += qint64(size.width()) * size.height();
            if (pixels > kMaxSavePixels || reader.read().isNull())
                return refused("invalid_image");
            decoded.append({qstr(lang), *bytes, type});
        }
    }

    qint64 id = 0;
    QString createdAt;
    if (update) {
        QSqlQuery& q =
            store.exec(QStringLiteral("SELECT created_at FROM admin_ads WHERE id = ?"), {qlonglong(*givenId)});
        if (!q.next())
            return refused("not_found");
        id = *givenId;
        createdAt = q.value(0).toString();
        q.finish();
    } else {
        id = Store::newId();
    }

    Json storedContent = *content;
    for (const Icon& icon : std::as_const(decoded)) {
        const QString name =
            QStringLiteral("%1_%2_%3.%4")
                .arg(QString::number(id), icon.lang, randomSuffix(), MediaStore::extensionFor(icon.type));
        media.store(QStringLiteral("ad-icons"), name, icon.bytes, icon.type);
        Json& fields = storedContent[utf8(icon.lang)];
        if (!fields.is_object())
            fields = Json::object();
        fields["icon"] = utf8(media.urlFor(QStringLiteral("ad-icons"), name));
    }

    const QString now = isoNow();
    const QString contentText = QString::fromUtf8(dumpJson(storedContent));
    if (update) {
        store.exec(
            QStringLiteral("UPDATE admin_ads SET sort_order = ?, active = ?, content = ?, updated_at = ? WHERE id = ?"),
            {qlonglong(*order), active->get<bool>() ? 1 : 0, contentText, now, qlonglong(id)});
        // Replaced icons are no longer served: their files go after commit.
        for (const QString& name : adIconFiles(store, id)) {
            if (!contentNames(storedContent, name))
                media.remove(QStringLiteral("ad-icons"), name);
        }
    } else {
        createdAt = now;
        const int rows =
            store
                .exec(QStringLiteral("INSERT INTO admin_ads (id, sort_order, active, content, created_at, updated_at) "
                                     "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
                      {qlonglong(id), qlonglong(*order), active->get<bool>() ? 1 : 0, contentText, now, now})
                .numRowsAffected();
        if (rows != 1)
            throw DbError("ad id already taken");
    }
    Result result;
    result.id = id;
    result.row = Json{{"id", jsonId(id)},         {"sort_order", *order},          {"active", active->get<bool>()},
                      {"content", storedContent}, {"created_at", utf8(createdAt)}, {"updated_at", utf8(now)}};
    return result;
}

Result deleteAd(Store& store, MediaStore& media, qint64 id)
{
    if (store.exec(QStringLiteral("DELETE FROM admin_ads WHERE id = ?"), {qlonglong(id)}).numRowsAffected() <= 0)
        return refused("not_found");
    for (const QString& name : adIconFiles(store, id))
        media.remove(QStringLiteral("ad-icons"), name);
    Result result;
    result.id = id;
    return result;
}

void nullImageHandles(Json& templateJson)
{
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"}) {
        if (templateJson.contains(key))
            templateJson[key] = nullptr;
    }
}

Result saveTemplate(Store& store, const Json& request)
{
    if (!request.is_object())
        return refused("invalid_request");
    const auto name = request.find("name");
    const auto tmpl = request.find("template");
    const auto icon = request.find("builtin_icon");
    const std::optional<qint64> order = sortOrderOf(request);
    const auto published = request.find("published");
    bool update = false;
    const std::optional<qint64> givenId = saveIdOf(request, &update);
    if (name == request.end() || !name->is_string() || tmpl == request.end() || !tmpl->is_object()
        || (icon != request.end() && !icon->is_string() && !icon->is_null()) || !order || published == request.end()
        || !published->is_boolean() || (update && !givenId))
        return refused("invalid_request");
    const QString nameText = qstr(name->get<std::string>());
    const bool hasIcon = icon != request.end() && icon->is_string();
    const QString iconText = hasIcon ? qstr(icon->get<std::string>()) : QString();
    Json storedTemplate = *tmpl;
    nullImageHandles(storedTemplate);
    const QByteArray templateText = dumpJson(storedTemplate);
    // The name may be a JSON object of per-language names, hence its wider bound.
    if (!limits::textWithin(nameText, limits::kTemplateNameChars) || !limits::textWithin(iconText, limits::kCodeChars)
        || templateText.size() > limits::kStructureBytes || !limits::nestedTextsWithin(storedTemplate, -1))
        return refused("invalid_request");

    const QString now = isoNow();
    const QVariant iconValue = hasIcon ? QVariant(iconText) : Store::nullText();
    qint64 id = 0;
    if (update) {
        const int rows =
            store
                .exec(QStringLiteral("UPDATE ready_templates SET name = ?, builtin_icon = ?, published = ?, "
                                     "sort_order = ?, template = ?, updated_at = ? WHERE id = ?"),
                      {nameText, iconValue, published->get<bool>() ? 1 : 0, qlonglong(*order),
                       QString::fromUtf8(templateText), now, qlonglong(*givenId)})
                .numRowsAffected();
        if (rows <= 0)
            return refused("not_found");
        id = *givenId;
    } else {
        id = store.insertWithNewId(QStringLiteral("INSERT INTO ready_templates (id, name, builtin_icon, published, "
                                                  "sort_order, template, created_at, updated_at) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
                                   {nameText, iconValue, published->get<bool>() ? 1 : 0, qlonglong(*order),
                                    QString::fromUtf8(templateText), now, now});
    }
    Result result;
    result.id = id;
    result.row = templateRow(store, id);
    return result;
}

Json templateRow(Store& store, qint64 id)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT id, name, builtin_icon, published, sort_order, template, "
                                             "created_at, updated_at FROM ready_templates WHERE id = ?"),
                              {qlonglong(id)});
    if (!q.next())
        return nullptr;
    Json templateJson = parseJson(q.value(5).toString().toUtf8());
    if (!templateJson.is_object())
        templateJson = Json::object();
    Json row{{"id", jsonId(q.value(0).toLongLong())},
             {"name", utf8(q.value(1).toString())},
             {"builtin_icon", q.value(2).isNull() ? Json(nullptr) : Json(utf8(q.value(2).toString()))},
             {"published", q.value(3).toInt() == 1},
             {"sort_order", q.value(4).toLongLong()},
             {"template", templateJson},
             {"created_at", utf8(q.value(6).toString())},
             {"updated_at", utf8(q.value(7).toString())}};
    q.finish();
    return row;
}

Result makeDeveloper(Store& store, const QString& code)
{
    const int rows =
        store.exec(QStringLiteral("UPDATE accounts SET is_developer = 1 WHERE code = ?"), {code.trimmed().toUpper()})
            .numRowsAffected();
    if (rows == 0)
        return refused("account_not_found");
    return {};
}

Result seatAdmin(Store& store, const QString& code, const QString& device, bool replaceOperator)
{
    // The device code exactly as its My Device card shows it, in a form the
    // app makes: nothing is trimmed or folded, since a code that differs in
    // any way names another device (or none), and the seat would move to it
    // while the administrator is signed out.
    if (!isDeviceCode(device))
        return refused("invalid_device_code");
    const QString& seat = device;
    const std::optional<identity::Org> org = identity::findOrg(store, code);
    if (!org)
        return refused("account_not_found");
    // Only the operators' organisation has its administrator seated on a
    // device by the command line; an ordinary one's owner signs in anywhere.
    if (!org->isDeveloper)
        return refused("not_developer");
    const qlonglong account = org->id;
    // A code that differs from one of the organisation's devices only in
    // letter case is a mistyped code, not another device.
    QSqlQuery& near = store.exec(
        QStringLiteral("SELECT 1 FROM members WHERE account_id = ? AND LOWER(device_code) = LOWER(?) AND device_code "
                       "<> ? UNION ALL SELECT 1 FROM owner_sessions WHERE account_id = ? AND LOWER(device_code) = "
                       "LOWER(?) AND device_code <> ?"),
        {account, seat, seat, account, seat, seat});
    const bool mistyped = near.next();
    near.finish();
    if (mistyped)
        return refused("device_code_case_differs");
    QSqlQuery& admin = store.exec(
        QStringLiteral("SELECT id, device_code FROM members WHERE account_id = ? AND role = 'admin'"), {account});
    const qint64 adminId = admin.next() ? admin.value(0).toLongLong() : 0;
    const QString oldDevice = adminId != 0 ? admin.value(1).toString() : QString();
    admin.finish();
    if (adminId != 0 && oldDevice == seat)
        return {};
    const QString reason = QStringLiteral("admin_seated");
    // The device's own row, if it had one, makes way when asked to: one row
    // per device.
    QSqlQuery& own =
        store.exec(QStringLiteral("SELECT id FROM members WHERE account_id = ? AND device_code = ?"), {account, seat});
    const qint64 ownId = own.next() ? own.value(0).toLongLong() : 0;
    own.finish();
    if (ownId != 0) {
        if (!replaceOperator)
            return refused("device_holds_operator_row");
        const Json old = identity::memberRow(store, ownId);
        store.exec(QStringLiteral("DELETE FROM members WHERE id = ?"), {qlonglong(ownId)});
        identity::recordMemberChange(store, "DELETE", account, nullptr, old);
    }
    // The receiving device's sessions ran under its former row: they end as
    // for any change of its rights (it signs in again as the administrator),
    // not as the old device's do.
    identity::revokeTokens(store, account, QStringLiteral("member_changed"), {}, seat);
    if (adminId != 0) {
        const Json old = identity::memberRow(store, adminId);
        store.exec(QStringLiteral("UPDATE members SET device_code = ?, last_seen_at = NULL WHERE id = ?"),
                   {seat, qlonglong(adminId)});
        identity::revokeTokens(store, account, reason, {}, oldDevice);
        codes::retireIssuedOf(store, account, oldDevice);
        endDeviceSlot(store, account, oldDevice);
        // The old device's channels end before the moved row is sent, so that
        // it never hears the new device's code.
        identity::recordDeviceEnd(store, account, oldDevice);
        identity::recordMemberChange(store, "UPDATE", account, identity::memberRow(store, adminId), old);
        return {};
    }
    const qint64 id = store.insertWithNewId(
        QStringLiteral("INSERT INTO members (id, account_id, device_code, name, role, can_view_account, "
                       "developer_permissions, added_at) VALUES (?, ?, ?, ?, 'admin', 1, '[]', ?) "
                       "ON CONFLICT (id) DO NOTHING"),
        {account, seat, org->name, isoNow()});
    identity::recordMemberChange(store, "INSERT", account, identity::memberRow(store, id), nullptr);
    return {};
}

} // namespace admincontent
