#include "admin_content.h"

#include "media_store.h"
#include "store.h"

#include <QImage>
#include <QRegularExpression>

namespace admincontent {

namespace {

constexpr qsizetype kMaxIconBytes = 2 * 1024 * 1024;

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
    static const QStringList jsonKeys{QStringLiteral("pro_section"), QStringLiteral("welcome_gift"),
                                      QStringLiteral("web_ads"), QStringLiteral("web_site")};
    if (jsonKeys.contains(key) && parseJson(value.toUtf8()).is_discarded())
        return refused("invalid_value");
    const QString now = isoNow();
    store.exec(
        QStringLiteral("INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, ?) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at"),
        {key, value, now});
    Result result;
    result.row = Json{{"key", utf8(key)}, {"value", utf8(value)}, {"updated_at", utf8(now)}};
    return result;
}

bool isValidAdContent(const Json& content)
{
    if (!content.is_object())
        return false;
    for (const auto& [lang, fields] : content.items()) {
        if (fields.is_null())
            continue;
        if (!fields.is_object())
            return false;
        for (const auto& [field, value] : fields.items()) {
            if (!value.is_string() && !value.is_null())
                return false;
        }
    }
    return true;
}

Result addAd(Store& store, MediaStore& media, const Json& request)
{
    if (!request.is_object())
        return refused("invalid_request");
    const auto content = request.find("content");
    const auto sortOrder = request.find("sort_order");
    const auto active = request.find("active");
    const auto icons = request.find("icons");
    if (content == request.end() || !isValidAdContent(*content) || sortOrder == request.end()
        || !isWholeNumber(*sortOrder) || active == request.end() || !active->is_boolean())
        return refused("invalid_request");
    if (icons != request.end() && !icons->is_object())
        return refused("invalid_request");

    struct Icon {
        QString lang;
        QByteArray bytes;
        QString type;
    };
    QList<Icon> decoded;
    if (icons != request.end()) {
        static const QRegularExpression langPattern(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
        for (const auto& [lang, data] : icons->items()) {
            if (!data.is_string() || !langPattern.match(qstr(lang)).hasMatch())
                return refused("invalid_request");
            const std::string& text = data.get_ref<const std::string&>();
            const auto bytes = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                              QByteArray::AbortOnBase64DecodingErrors);
            if (!bytes || bytes.decoded.isEmpty() || bytes.decoded.size() > kMaxIconBytes)
                return refused("invalid_image");
            const QString type = MediaStore::sniffImageType(*bytes);
            if (type.isEmpty() || QImage::fromData(*bytes).isNull())
                return refused("invalid_image");
            decoded.append({qstr(lang), *bytes, type});
        }
    }

    const qint64 id = Store::newId();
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
    const qint64 order = sortOrder->is_number_integer() ? sortOrder->get<qint64>() : qint64(sortOrder->get<double>());
    const int rows =
        store
            .exec(QStringLiteral("INSERT INTO admin_ads (id, sort_order, active, content, created_at, updated_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
                  {qlonglong(id), qlonglong(order), active->get<bool>() ? 1 : 0,
                   QString::fromUtf8(dumpJson(storedContent)), now, now})
            .numRowsAffected();
    if (rows != 1)
        throw DbError("ad id already taken");
    Result result;
    result.id = id;
    result.row = Json{{"id", jsonId(id)},         {"sort_order", order},     {"active", active->get<bool>()},
                      {"content", storedContent}, {"created_at", utf8(now)}, {"updated_at", utf8(now)}};
    return result;
}

void nullImageHandles(Json& templateJson)
{
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"}) {
        if (templateJson.contains(key))
            templateJson[key] = nullptr;
    }
}

Result addTemplate(Store& store, const Json& request)
{
    if (!request.is_object())
        return refused("invalid_request");
    const auto name = request.find("name");
    const auto tmpl = request.find("template");
    const auto icon = request.find("builtin_icon");
    const auto sortOrder = request.find("sort_order");
    const auto published = request.find("published");
    if (name == request.end() || !name->is_string() || tmpl == request.end() || !tmpl->is_object()
        || (icon != request.end() && !icon->is_string() && !icon->is_null()) || sortOrder == request.end()
        || !isWholeNumber(*sortOrder) || published == request.end() || !published->is_boolean())
        return refused("invalid_request");

    Json storedTemplate = *tmpl;
    nullImageHandles(storedTemplate);
    const QString now = isoNow();
    const qint64 order = sortOrder->is_number_integer() ? sortOrder->get<qint64>() : qint64(sortOrder->get<double>());
    const bool hasIcon = icon != request.end() && icon->is_string();
    const QVariant iconValue = hasIcon ? QVariant(qstr(icon->get<std::string>())) : Store::nullText();
    const qint64 id =
        store.insertWithNewId(QStringLiteral("INSERT INTO ready_templates (id, name, builtin_icon, published, "
                                             "sort_order, template, created_at, updated_at) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
                              {qstr(name->get<std::string>()), iconValue, published->get<bool>() ? 1 : 0,
                               qlonglong(order), QString::fromUtf8(dumpJson(storedTemplate)), now, now});
    Result result;
    result.id = id;
    result.row = Json{{"id", jsonId(id)},
                      {"name", name->get<std::string>()},
                      {"builtin_icon", hasIcon ? Json(icon->get<std::string>()) : Json(nullptr)},
                      {"published", published->get<bool>()},
                      {"sort_order", order},
                      {"template", storedTemplate},
                      {"created_at", utf8(now)},
                      {"updated_at", utf8(now)}};
    return result;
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

} // namespace admincontent
