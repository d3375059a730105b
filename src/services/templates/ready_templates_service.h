#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "core/json.h"
#include "models/qr_template.h"
#include "models/ready_template.h"

// The ready-made templates the operators publish on the backend (table
// "ready_templates"), and the console's calls that manage them (function
// "admin_templates"). The published list is kept in memory for the whole
// process once fetched; the console's successful save, publish and delete
// drop it so that the next fetch reads the table again.
class ReadyTemplatesService {
public:
    ReadyTemplatesService() = delete;

    // Time limits of the table read and of the console calls (tests shorten them).
    static inline std::chrono::milliseconds fetchLimit{15000};
    static inline std::chrono::milliseconds adminLimit{30000};
    // The application's own square icon, the logo of "app_logo" rows and of "+logo" badges.
    static inline const QString kAppIconResource = QStringLiteral(":/icons/icon.png");
    static inline const QString kLogoFileName = QStringLiteral("lumora_template_logo_v2.png");

    // The published rows by sort order, ties by creation time; rows that cannot
    // be read are skipped. From memory after the first success. Throws
    // BackendError on a failed request, a status other than 200 or a body that
    // is no JSON array; nothing is kept then.
    static QCoro::Task<QList<ReadyTemplate>> fetchPublished();

    // The row's design ready to use, with the application logo or a brand badge
    // as centre icon when the row asks for one. Never fails: any failure gives
    // the row's design unchanged. A "brand:" kind that is not a content kind of
    // the registry (nor empty) gives the row's design and writes nothing.
    static QCoro::Task<QRTemplate> materialize(ReadyTemplate ready, bool skipAppLogo = false);

    // The badge file name of a kind: "lumora_brand_glyph_<kind>_<argb hex>[_logo].png".
    static QString badgeFileName(const QString& kind, bool withLogo);

    // ---- Console calls ---------------------------------------------------
    // Every body starts with "action", "org_code", "device_code" and, when a
    // non-empty session token is given, "session_token". Network and server
    // failures read as "success" false.

    // All rows when "success" is true (unreadable rows skipped); else nothing.
    // Throws std::runtime_error when "templates" is present but not an array.
    static QCoro::Task<std::optional<QList<ReadyTemplate>>> adminList(QString deviceCode, QString orgCode,
                                                                      std::optional<QString> sessionToken);
    // Creates (no or empty id) or updates a row. The template is sent without
    // its picture paths.
    static QCoro::Task<std::optional<ReadyTemplate>> adminSave(std::optional<QString> builtinIcon, QString deviceCode,
                                                               QString name, QString orgCode, bool published,
                                                               std::optional<QString> sessionToken, qint64 sortOrder,
                                                               ordered_json templateJson,
                                                               std::optional<QString> id = std::nullopt);
    static QCoro::Task<bool> adminPublish(QString deviceCode, QString id, QString orgCode, bool published,
                                          std::optional<QString> sessionToken);
    static QCoro::Task<bool> adminDelete(QString deviceCode, QString id, QString orgCode,
                                         std::optional<QString> sessionToken);

    // One console call: the reply object whatever the HTTP status; a reply
    // that is no object reads {"success":false,"message":"unexpected_response"},
    // no connection "no_internet", any other failure its text.
    static QCoro::Task<ordered_json> callAdmin(ordered_json body);

    // True while a published list is held in memory.
    static bool hasCachedList();
    static void resetForTesting();
};
