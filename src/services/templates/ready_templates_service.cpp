/*
 * Fetches the published ready templates from the backend table and holds them in a process-wide
 * cache. It also turns a row's built-in icon into a centre-icon file for its design, and wraps the
 * console's list, save, publish and delete calls. fetchPublished fills the cache only after a
 * fully read reply. A successful adminSave, adminPublish or adminDelete resets the cache, so the
 * next fetch reads the table again. materialize reads the application icon resource, and reuses or
 * renders a badge PNG named by badgeFileName through FileStorage. When any step fails, it falls
 * back to the row's design unchanged.
 */
#include "services/templates/ready_templates_service.h"

#include <QFile>
#include <QUrl>
#include <exception>
#include <stdexcept>

#include "config/backend_config.h"
#include "core/file_storage.h"
#include "core/http_client.h"
#include "core/log.h"
#include "core/network_errors.h"
#include "qr/render/icon_badge_renderer.h"
#include "services/backend/console_call.h"
#include "services/backend/smart_account_service.h"
#include "services/templates/template_randomizer.h"

namespace {

// Query string appended to the REST base URL: published rows only, sorted by sort_order and then
// created_at, with all columns.
const QString kReadyQuery =
    QStringLiteral("ready_templates?published=eq.true&order=sort_order.asc,created_at.asc&select=*");
const QString kBrandPrefix = QStringLiteral("brand:");
const QString kLogoSuffix = QStringLiteral("+logo");

// A function-local static, so the cache exists from first use; an empty optional means no list is
// held, which is not the same as a held empty list.
std::optional<QList<ReadyTemplate>>& publishedCache()
{
    static std::optional<QList<ReadyTemplate>> cache;
    return cache;
}

using ConsoleCall::succeeded;

// Reads the icon resource whole. A resource that cannot be opened, or that is empty, gives
// std::nullopt, and callers then keep the plain design.
std::optional<QByteArray> appIconBytes()
{
    QFile file(ReadyTemplatesService::kAppIconResource);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

QCoro::Task<QList<ReadyTemplate>> ReadyTemplatesService::fetchPublished()
{
    // Any held list, even an empty one, is returned without a request.
    if (publishedCache())
        co_return *publishedCache();
    const QUrl url(BackendConfig::current().restUrl(kReadyQuery));
    // The request headers come from SmartAccountService, and fetchLimit bounds the wait.
    QCoro::Task<HttpResponse> getting = HttpClient::get(url, SmartAccountService::headers(), fetchLimit);
    const HttpResponse response = co_await std::move(getting);
    // No reply at all becomes a BackendError built from the response, and the cache stays unset.
    if (!response.hasReply())
        throw BackendError::fromResponse(response);
    if (response.status != 200)
        throw BackendError(BackendError::Kind::BadReply,
                           QStringLiteral("ready templates: HTTP %1").arg(response.status));
    const std::optional<ordered_json> rows = json::parse(response.body);
    if (!rows || !rows->is_array())
        throw BackendError(BackendError::Kind::BadReply, QStringLiteral("ready templates: reply is no JSON array"));
    QList<ReadyTemplate> list;
    // Non-object entries are skipped silently, and objects that fromJson rejects are skipped with
    // a warning, so one bad row does not empty the list.
    for (const ordered_json& row : *rows) {
        if (!row.is_object())
            continue;
        try {
            list.append(ReadyTemplate::fromJson(row));
        } catch (const std::exception& e) {
            qCWarning(lcTemplates) << "Ready templates: skipped a row:" << e.what();
        }
    }
    // Every throw above leaves the cache unset, so the next call sends the request again.
    publishedCache() = list;
    co_return list;
}

// The colour is written in hex without leading zeros; e.g. colour 0xff3366cc for kind x gives a
// name containing "_x_ff3366cc". A kind whose colour changes therefore gets a new file instead of
// an old badge.
QString ReadyTemplatesService::badgeFileName(const QString& kind, bool withLogo)
{
    const QRgb color = TemplateRandomizer::colorFor(kind);
    return QStringLiteral("lumora_brand_glyph_") + kind + QLatin1Char('_') + QString::number(quint32(color), 16)
        + (withLogo ? QStringLiteral("_logo") : QString()) + QStringLiteral(".png");
}

QCoro::Task<QRTemplate> ReadyTemplatesService::materialize(ReadyTemplate ready, bool skipAppLogo)
{
    const QRTemplate& design = ready.design;
    // With no icon, or an empty one, the design is used as stored.
    if (!ready.builtinIcon || ready.builtinIcon->isEmpty())
        co_return design;
    const QString icon = *ready.builtinIcon;
    try {
        // The app_logo icon saves the icon bytes under kLogoFileName and locks them as the centre
        // icon. skipAppLogo, or any failure, leaves the design as it is.
        if (icon == QLatin1String("app_logo")) {
            if (skipAppLogo)
                co_return design;
            const std::optional<QByteArray> logo = appIconBytes();
            if (!logo)
                co_return design;
            const std::optional<QString> path = FileStorage::saveBlob(kLogoFileName, *logo);
            if (!path)
                co_return design;
            co_return design.copyWith({.centerIconPath = *path, .lockedCenterIcon = true});
        }
        // Any icon other than app_logo or a brand: value is ignored.
        if (!icon.startsWith(kBrandPrefix))
            co_return design;

        // Example: "brand:x+logo" gives kind "x" and logoAsked true, while "brand:" gives the
        // empty kind.
        QString kind = icon.mid(kBrandPrefix.size());
        bool logoAsked = false;
        if (kind.endsWith(kLogoSuffix)) {
            kind.chop(kLogoSuffix.size());
            logoAsked = true;
        }
        // The kind becomes part of a file name: only the registry's own ids
        // (or none, the generic glyph) are taken.
        if (!kind.isEmpty() && !TemplateRandomizer::kinds().contains(kind)) {
            qCWarning(lcTemplates) << "Ready templates: unknown badge kind in a row";
            co_return design;
        }
        // skipAppLogo also turns a +logo badge into the plain badge, and the centre icon is locked
        // only when the logo is part of it.
        const bool withLogo = logoAsked && !skipAppLogo;
        const QString name = badgeFileName(kind, withLogo);
        // A badge already stored under this name is reused without rendering; a successful
        // readBlob is what counts as the file being there.
        const QString existing = FileStorage::handleFor(name);
        if (FileStorage::readBlob(existing))
            co_return design.copyWith({.centerIconPath = existing, .lockedCenterIcon = withLogo});

        // Glyph and colour come from the same registry kind as the file name, so a rendered badge
        // matches its name.
        const IconGlyph glyph = TemplateRandomizer::iconFor(kind);
        const QRgb color = TemplateRandomizer::colorFor(kind);
        QByteArray badge;
        if (withLogo) {
            const std::optional<QByteArray> logo = appIconBytes();
            if (!logo)
                co_return design;
            QCoro::Task<QByteArray> rendering = IconBadgeRenderer::renderGlyphWithLogo(glyph, color, *logo);
            badge = co_await std::move(rendering);
        } else {
            QCoro::Task<QByteArray> rendering = IconBadgeRenderer::renderGlyph(glyph, color);
            badge = co_await std::move(rendering);
        }
        // When saving fails, the design is returned unchanged and no file name is kept, so a later
        // call renders again.
        const std::optional<QString> path = FileStorage::saveBlob(name, badge);
        if (!path)
            co_return design;
        co_return design.copyWith({.centerIconPath = *path, .lockedCenterIcon = withLogo});
    } catch (const std::exception& e) {
        qCWarning(lcTemplates) << "Ready templates: built-in icon failed:" << e.what();
        co_return design;
    }
}

// ---- Console calls ---------------------------------------------------------

QCoro::Task<ordered_json> ReadyTemplatesService::callAdmin(ordered_json body)
{
    // Every console action goes to the same admin_templates function, with adminLimit as its time
    // limit.
    return ConsoleCall::post(QStringLiteral("admin_templates"), std::move(body), adminLimit);
}

QCoro::Task<std::optional<QList<ReadyTemplate>>> ReadyTemplatesService::adminList(QString deviceCode, QString orgCode,
                                                                                  std::optional<QString> sessionToken)
{
    QCoro::Task<ordered_json> call = callAdmin(ConsoleCall::body("list", deviceCode, orgCode, sessionToken));
    const ordered_json reply = co_await std::move(call);
    // A failed call gives std::nullopt, which callers can tell apart from a successful empty list.
    if (!succeeded(reply))
        co_return std::nullopt;
    QList<ReadyTemplate> rows;
    const auto it = reply.find("templates");
    // A missing or null "templates" member counts as a successful empty list.
    if (it == reply.end() || it->is_null())
        co_return rows;
    if (!it->is_array())
        throw std::runtime_error("admin_templates: \"templates\" is not an array");
    for (const ordered_json& row : *it) {
        try {
            rows.append(ReadyTemplate::fromJson(row));
        } catch (const std::exception& e) {
            qCWarning(lcTemplates) << "Ready templates: skipped a row of the console list:" << e.what();
        }
    }
    co_return rows;
}

QCoro::Task<std::optional<ReadyTemplate>>
ReadyTemplatesService::adminSave(std::optional<QString> builtinIcon, QString deviceCode, QString name, QString orgCode,
                                 bool published, std::optional<QString> sessionToken, qint64 sortOrder,
                                 ordered_json templateJson, std::optional<QString> id)
{
    ordered_json body = ConsoleCall::body("save", deviceCode, orgCode, sessionToken);
    if (id && !id->isEmpty())
        body["id"] = json::toStd(*id);
    body["name"] = json::toStd(name);
    // Paths of this machine mean nothing to other users and would reveal the
    // local folder layout.
    if (templateJson.is_object()) {
        // Keys that are present are set to null rather than removed, so the stored template keeps
        // each field; keys that are absent are not added.
        for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"}) {
            if (templateJson.contains(key))
                templateJson[key] = nullptr;
        }
    }
    body["template"] = std::move(templateJson);
    // With no built-in icon, an explicit null is sent instead of leaving the key out.
    body["builtin_icon"] = builtinIcon ? ordered_json(json::toStd(*builtinIcon)) : ordered_json(nullptr);
    body["sort_order"] = sortOrder;
    body["published"] = published;
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    const ordered_json reply = co_await std::move(call);
    if (!succeeded(reply))
        co_return std::nullopt;
    // A success reply without "template" also gives std::nullopt, and the cache is then kept.
    const auto it = reply.find("template");
    if (it == reply.end())
        co_return std::nullopt;
    // The cache is dropped before parsing, so even a saved row that cannot be read makes the next
    // fetch read the table again.
    publishedCache().reset();
    try {
        co_return ReadyTemplate::fromJson(*it);
    } catch (const std::exception& e) {
        qCWarning(lcTemplates) << "Ready templates: saved row unreadable:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ReadyTemplatesService::adminPublish(QString deviceCode, QString id, QString orgCode, bool published,
                                                      std::optional<QString> sessionToken)
{
    ordered_json body = ConsoleCall::body("publish", deviceCode, orgCode, sessionToken);
    body["id"] = json::toStd(id);
    body["published"] = published;
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    const ordered_json reply = co_await std::move(call);
    if (!succeeded(reply))
        co_return false;
    // The cache is dropped only on success; a refused call keeps the held list.
    publishedCache().reset();
    co_return true;
}

QCoro::Task<bool> ReadyTemplatesService::adminDelete(QString deviceCode, QString id, QString orgCode,
                                                     std::optional<QString> sessionToken)
{
    ordered_json body = ConsoleCall::body("delete", deviceCode, orgCode, sessionToken);
    body["id"] = json::toStd(id);
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    const ordered_json reply = co_await std::move(call);
    if (!succeeded(reply))
        co_return false;
    publishedCache().reset();
    co_return true;
}

bool ReadyTemplatesService::hasCachedList() { return publishedCache().has_value(); }

void ReadyTemplatesService::resetForTesting() { publishedCache().reset(); }
