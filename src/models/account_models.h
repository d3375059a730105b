#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

// Records of the organisation backend's account answers: sign-in,
// registration and device-account lookups (AuthResult), members and
// notifications. Every fromJson raises RecordError (models/record_fields.h)
// when a value has the wrong kind; the backend operations catch it.

// The answer of the owner sign-in, the registration and the device-account lookup.
struct AuthResult {
    QString step = QStringLiteral("error"); // "direct_login", "created", "admin_login", "multi_account",
                                            // "no_accounts", "need_password", "wrong_password", "error"
    std::optional<QString> orgCode;
    std::optional<QString> orgName;
    std::optional<QString> role;
    std::optional<QString> memberId;
    std::optional<QString> memberName;
    std::optional<QString> message;
    std::optional<QString> orgId;
    std::optional<QString> orgKey;
    std::optional<QString> sessionToken;
    std::optional<QString> recoveryEmail;
    std::optional<QString> phone;
    bool isDeveloper = false;
    bool canViewAccount = false;
    std::optional<QList<ordered_json>> accounts; // each entry a JSON object

    static AuthResult fromJson(const ordered_json& obj);
    // The result the client builds itself on a failure: step "error" with the message.
    static AuthResult failure(const QString& message);
};

// One member of an organisation.
struct MemberModel {
    QString id;
    QString deviceCode;
    QString name;
    QString role = QStringLiteral("read");
    QString addedAt; // the backend's text, unparsed
    QStringList developerPermissions;
    bool canViewAccount = false;

    struct Changes {
        std::optional<QString> name;
        std::optional<QString> role;
        std::optional<QStringList> developerPermissions;
        std::optional<bool> canViewAccount;
    };

    static MemberModel fromJson(const ordered_json& obj);
    // "developer_permissions" as a JSON list of texts, or as the text of one.
    static QStringList permissionsFrom(const ordered_json* value);
    MemberModel copyWith(const Changes& changes) const;

    bool operator==(const MemberModel&) const = default;
};

// Whom a member action names. A member of the list goes by its row id: the
// backend answers every device's code but the caller's own masked, so the
// list holds no other whole code to name it by. A device code goes whole
// where the caller has it (typed in, or its own).
struct MemberTarget {
    QString memberId; // sent as "target_member_id" when set
    QString deviceCode; // else sent as "target_device_code"

    MemberTarget(QString device)
        : deviceCode(std::move(device))
    {
    }
    MemberTarget(const char* device)
        : deviceCode(QString::fromUtf8(device))
    {
    }
    // The member by its id (by its code only when the row carries no id).
    static MemberTarget of(const MemberModel& member);
    // Puts the target's key into a request body.
    void putInto(ordered_json& body) const;
};

enum class OrgNotificationType {
    qrExpiryWarning,
    qrDeleted,
    qrLimitWarning,
    qrLimitReached,
    orgDeletionWarning,
    walletLow,
    scanRefund,
    balanceAdded,
    balanceDeducted,
    purchaseRejected,
    purchaseRequest,
    loginFailed,
    contactMissing,
    unknown,
};

namespace OrgNotificationTypeExt {
// Exact, case-sensitive; any other text is unknown.
OrgNotificationType fromString(const QString& text);
} // namespace OrgNotificationTypeExt

// One notification of an organisation.
struct OrgNotificationModel {
    QString id;
    OrgNotificationType type = OrgNotificationType::unknown;
    QString title; // a localization key
    QString body; // a localization key
    std::optional<ordered_json> params; // placeholder values of title and body
    bool isRead = false;
    std::optional<QString> fullCode;
    std::optional<QString> imageCodeId;
    QDateTime createdAt; // as sent; the moment of reading when missing

    static OrgNotificationModel fromJson(const ordered_json& obj);
};
