#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <chrono>
#include <stdexcept>

#include "core/http_client.h"
#include "core/json.h"
#include "models/account_models.h"
#include "models/auth_origin.h"
#include "models/org_code_models.h"
#include "models/smart_scan_result.h"
#include "models/wallet_models.h"

// A yes-or-no answer with the backend's code.
struct MessageResult {
    std::optional<QString> message;
    bool success = false;
};

// The answer of saving a first recovery e-mail: the backend's reason when it
// refuses ("invalid_email", "email_already_set"; "network_error" when no answer
// came) and, with "email_already_set", the address on record when it is told.
struct EmailSaveResult {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> recoveryEmail;
};

// A request code answer: the code travels in `token`.
struct TokenResult {
    std::optional<QString> message;
    bool success = false;
    std::optional<QString> token;
};

// The answer of a member addition, taken from the reply whatever "success" says.
struct AddMemberResult {
    std::optional<MemberModel> member;
    std::optional<QString> message;
    bool success = false;
};

// The changes of a code edit; what is not given is left out of the request.
struct CodeUpdate {
    QString deviceCode;
    QString fullCode;
    QString orgCode;
    std::optional<QString> sessionToken;
    bool clearLabel = false; // writes "label": null
    std::optional<QString> label;
    std::optional<qint64> maxTotalScans; // written when given, 0 included
    std::optional<qint64> maxScansPerDevice; // written when above 0
    bool clearExpiry = false; // writes "expires_at": null
    std::optional<QDateTime> expiry; // written in UTC with "Z"
    std::optional<QString> dataType;
    std::optional<ordered_json> data;
};

// The answer of a code edit: no error and the wallet balances after it, or the error.
struct UpdateCodeResult {
    std::optional<QString> error;
    std::optional<qint64> qrBalance;
    std::optional<qint64> scanBalance;
};

// A new organisation code to save.
struct CodeSave {
    QString code;
    ordered_json data = ordered_json::object();
    QString dataType;
    QString deviceCode;
    std::optional<QDateTime> expiry; // written in UTC with "Z"
    QString imageUrl;
    std::optional<QString> label; // "label" is always written, null when none
    std::optional<qint64> maxScansPerDevice; // written when above 0
    std::optional<qint64> maxTotalScans; // written when above 0
    bool notifyOnScan = false;
    QString orgCode;
    std::optional<QString> sessionToken;
    QString visibility; // "public_direct", "public_tracked", "private_org"
};

// An issued code number and the upload token that goes with it: only the
// device that was issued the number may upload its picture, by this token.
struct IssuedCode {
    QString fullCode;
    QString uploadToken; // empty when the reply carried none
};

// Raised by the three creation steps of a code (next code, upload, save); its
// text is what the creator reads ("insufficient_qr_balance", "save_failed", ...).
class CodeCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The outcome of an owner's session check.
enum class SessionCheck {
    valid,
    invalid,
    noAnswer, // no reply (no connection, time limit, unreadable): never counts as valid
};

// An owner's session check with, for an invalid session, why the backend
// ended it when it says so: "password_changed", "password_reset",
// "member_removed", "rights_changed", "slot_taken", "signed_out",
// "admin_seated"; "pro_closed" for a closed section; empty when it gives no
// reason.
struct SessionVerdict {
    SessionCheck check = SessionCheck::noAnswer;
    QString reason;
};

// Client of the organisation backend. Every operation posts one JSON object to
// an edge function ("<base URL>/functions/v1/<name>") with the shared headers
// and reads one JSON object back. The class keeps no state in memory; the
// device code and the device fingerprint live in the preference store.
//
// The operations are grouped by edge function, one source file per group:
//   smart_account_call.cpp    - shared headers and the call frame
//   smart_account_device.cpp  - device code and device fingerprint
//   smart_account_codes.cpp   - "image_codes" and "scan_code"
//   smart_account_auth.cpp    - "account_auth" and the member status check
//   smart_account_wallet.cpp  - "wallet"
//   smart_account_members.cpp - "members" and "notifications"
//
// Failures never raise out of an operation (the code creation steps apart):
// each gives its failure value or code ("no_internet" for a failed
// connection, "network_error" for any other raised error where it names one).
class SmartAccountService {
public:
    using Seconds = std::chrono::seconds;
    using Limit = std::chrono::milliseconds;

    // ---- Call frame -------------------------------------------------------

    // The three headers every backend request carries, in this order:
    // "Content-Type: application/json", "apikey: <anonymous key>",
    // "Authorization: Bearer <anonymous key>". A new list on every use; used by
    // every backend client of the program.
    static HttpHeaders headers();

    // Posts `body` to the edge function `name` and returns the reply object,
    // whatever the HTTP status. Throws BackendError (core/network_errors.h) on a
    // transport failure, when `timeout` passes first (the request is left
    // running and its outcome ignored), on a body that is not JSON and on JSON
    // that is not an object. No retry, no logging, no status check.
    static QCoro::Task<ordered_json> call(QString name, ordered_json body, Limit timeout = Seconds(10));
    // The reply object of an HTTP reply with `status` and `body`, as call reads
    // it: throws BackendError (bad reply) when the body is not JSON or not a
    // JSON object.
    static ordered_json readReply(int status, const QByteArray& body);

    // ---- Device identity --------------------------------------------------

    // This installation's device code ("smart_qr_device_code"): the stored text
    // when one is stored (the empty text included); else "win_" + the Windows
    // device id, or a random UUID v4 where no such id can be read, stored for
    // good. Completes without suspending, so overlapping first calls cannot
    // make two codes.
    static QCoro::Task<QString> getDeviceCode();

    // "hwfp_" + 32 lower-case hex digits, derived once from the display and the
    // time zone and then kept in "smart_qr_device_fingerprint_v3". Throws
    // std::runtime_error when there is no display to derive it from.
    static QCoro::Task<QString> getDeviceFingerprint();

    // "<smaller>x<larger>|<utc offset minutes>" for a display of the given
    // physical size and pixel ratio (logical sizes rounded half away from zero).
    static QString fingerprintText(QSize physicalSize, double devicePixelRatio, int utcOffsetMinutes);
    // "hwfp_" + the first 32 hex digits of SHA-256 over the UTF-8 text.
    static QString fingerprintFromText(const QString& text);

    // ---- Codes and scans ("image_codes", "scan_code") ---------------------

    // The "platform" a scan request names. The backend records and shows it as
    // given, so it stays the same on every platform this program runs on.
    static inline const QString kScanPlatform = QStringLiteral("windows");

    // Records one scan of an organisation code and answers the backend's
    // verdict. Any failure (no display for the fingerprint, no connection, the
    // 15-second limit, an unreadable reply) gives result "error". Never throws.
    static QCoro::Task<SmartScanResult> scanCode(QString deviceCode, QString fullCode, QString orgCode);

    // ---- Accounts ("account_auth", "members" check_status) ----------------

    // Owner sign-in. While the organisation section is closed, a sign-in from
    // the owner's page gives step "error", message "pro_closed", nothing sent;
    // one from the operators' entry is sent and the backend decides.
    static QCoro::Task<AuthResult> auth(QString deviceCode, QString deviceName, QString identifier, QString password,
                                        AuthOrigin origin = AuthOrigin::ownerDialog);
    // The owner's session check (8 s). Closed section: invalid without a
    // request, except for a developer account's session, which is asked
    // whatever the switch says (the backend lets developers through); a reply
    // "message" "pro_closed" closes the section and is invalid.
    static QCoro::Task<SessionCheck> verifyAdminSession(QString identifier, QString sessionToken,
                                                        bool developerSession = false);
    // The same check with the backend's reason for an invalid session.
    static QCoro::Task<SessionVerdict> checkAdminSession(QString identifier, QString sessionToken,
                                                         bool developerSession = false);
    // The owner's sign-out: asks the backend to revoke the session token (8 s),
    // so a later use of it is refused. True when the backend revoked it.
    static QCoro::Task<bool> signOut(QString identifier, QString deviceCode, QString sessionToken);
    // The member poll's check: {"pro_closed": true}, {} (no success),
    // {"deleted": true} (no member row), or the member object with
    // "slot_kicked"; null on a raised error.
    static QCoro::Task<std::optional<ordered_json>> checkMemberStatus(QString deviceCode, QString orgCode,
                                                                      std::optional<QString> slotId = {});
    static QCoro::Task<AuthResult> createOrg(QString deviceCode, QString deviceName, QString identifier,
                                             QString password);
    static QCoro::Task<AuthResult> checkDeviceAccounts(QString deviceCode);
    static QCoro::Task<TokenResult> createRecoveryRequest(QString deviceCode, QString email, QString lang,
                                                          QString identifier);
    static QCoro::Task<MessageResult> sendPasswordResetOtp(std::optional<QString> deviceCode, QString email,
                                                           QString lang);
    static QCoro::Task<MessageResult> verifyResetOtp(std::optional<QString> deviceCode, QString email, QString orgCode,
                                                     QString otp);
    static QCoro::Task<MessageResult> resetPassword(std::optional<QString> deviceCode, QString email,
                                                    QString newPassword, QString orgCode, QString otp);
    static QCoro::Task<MessageResult> requestEmailOtp(QString deviceCode, QString email, QString lang,
                                                      QString identifier, std::optional<QString> sessionToken = {});
    static QCoro::Task<MessageResult> verifyEmailOtp(QString deviceCode, QString email, QString identifier, QString otp,
                                                     std::optional<QString> sessionToken = {});
    // Null on success, else the backend's code ("network_error" when none).
    static QCoro::Task<std::optional<QString>> changePassword(QString currentPassword, QString deviceCode,
                                                              QString newPassword, QString identifier,
                                                              std::optional<QString> sessionToken = {});
    // True when the reply's "step" is "success".
    static QCoro::Task<bool> updateOrgPhone(QString deviceCode, QString identifier, QString phone,
                                            std::optional<QString> sessionToken = {});
    static QCoro::Task<bool> updateOrgEmail(QString deviceCode, QString email, QString identifier,
                                            std::optional<QString> sessionToken = {});
    // The same save with the backend's reason when it refuses.
    static QCoro::Task<EmailSaveResult> saveOrgEmail(QString deviceCode, QString email, QString identifier,
                                                     std::optional<QString> sessionToken = {});

    // ---- Wallet ("wallet") --------------------------------------------------

    static QCoro::Task<std::optional<WalletModel>> getWalletBalance(QString deviceCode, QString orgCode,
                                                                    std::optional<QString> sessionToken = {});
    // The first 100 transactions; an empty list on any failure.
    static QCoro::Task<QList<WalletTransactionModel>> getWalletTransactions(QString deviceCode, QString orgCode,
                                                                            std::optional<QString> sessionToken = {},
                                                                            std::optional<QString> typeFilter = {});
    static QCoro::Task<std::optional<WalletStats>> getWalletStats(QString deviceCode, QString orgCode,
                                                                  std::optional<QString> sessionToken = {});
    static QCoro::Task<std::optional<PurchaseRequestModel>> getPendingRequest(QString deviceCode, QString orgCode);
    static QCoro::Task<std::optional<ContactSettings>> getContactSettings(QString deviceCode, QString orgCode);
    static QCoro::Task<TokenResult> createBalanceRequest(QString deviceCode, QString lang, QString orgCode,
                                                         qint64 qrAmount, qint64 scanAmount);
    // The direct request, on its own frame: null when accepted, else the
    // backend's code, "error", "parse_error" (JSON that is not an object),
    // "no_internet" or "network_error".
    static QCoro::Task<std::optional<QString>> requestPurchase(std::optional<QString> contactEmail,
                                                               std::optional<QString> contactPhone, QString deviceCode,
                                                               QString orgCode, std::optional<qint64> qrAmount = {},
                                                               std::optional<qint64> scanAmount = {});

    // ---- Organisation codes ("image_codes") ---------------------------------

    // Null on a reply without success or with one unreadable row.
    static QCoro::Task<std::optional<QList<OrgCodeModel>>> listOrgCodes(QString deviceCode, QString orgCode,
                                                                        std::optional<QString> sessionToken = {});
    // `filter` "all", "members" or "non_members"; "all" is sent as no filter.
    // Success only when the reply says so and every row reads.
    static QCoro::Task<ListCodeScansResult> listCodeScans(QString deviceCode, QString fullCode, QString orgCode,
                                                          std::optional<QString> sessionToken = {},
                                                          std::optional<QString> filter = {});
    // Success only for "success": true, with the scans refunded; a failure
    // (no success, no connection, an unreadable reply) refunds nothing.
    static QCoro::Task<ExpireCodeResult> expireCode(QString deviceCode, QString fullCode, QString orgCode,
                                                    std::optional<QString> sessionToken = {});
    // Pause or resume, on its own frame: the new status, or null.
    static QCoro::Task<std::optional<QString>> toggleCodeStatus(QString deviceCode, QString fullCode, QString orgCode,
                                                                std::optional<QString> sessionToken = {});
    static QCoro::Task<DeleteCodeResult> deleteCode(QString deviceCode, QString fullCode, QString orgCode,
                                                    std::optional<QString> sessionToken = {});
    static QCoro::Task<UpdateCodeResult> updateCode(CodeUpdate update);
    // Raises CodeCreationError with the reply's "message" or "save_failed";
    // transport errors reach the caller as raised.
    static QCoro::Task<void> saveImageCode(CodeSave save);
    // The next full code with its upload token; raises CodeCreationError with
    // the reply's "message", else its "error", else "next_code_failed".
    static QCoro::Task<IssuedCode> generateNextCode(QString deviceCode, QString orgCode,
                                                    std::optional<QString> sessionToken = {});
    // The image's URL; raises CodeCreationError "Upload failed: <message>".
    // The body names the code and its upload token before the image, so the
    // server can refuse a stranger's upload before reading the picture.
    static QCoro::Task<QString> uploadImage(IssuedCode code, QString fileName, QByteArray png, QString orgCode);

    // ---- Members and notifications ("members", "notifications") -------------

    static QCoro::Task<std::optional<QList<MemberModel>>> listMembers(QString deviceCode, QString orgCode,
                                                                      std::optional<QString> sessionToken = {});
    static QCoro::Task<AddMemberResult> addMember(QString deviceCode, std::optional<QString> name, QString orgCode,
                                                  QString role, std::optional<QString> sessionToken,
                                                  QString targetDeviceCode);
    // A member already listed is named by its id (MemberTarget::of): other
    // devices' codes reach the list masked.
    static QCoro::Task<bool> updateMemberRole(QString deviceCode, QString orgCode, QString role,
                                              std::optional<QString> sessionToken, MemberTarget target,
                                              std::optional<bool> canViewAccount = {});
    static QCoro::Task<bool> removeMember(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                          MemberTarget target);
    static QCoro::Task<bool> renameMember(QString deviceCode, QString name, QString orgCode,
                                          std::optional<QString> sessionToken, MemberTarget target);
    // The name the backend stored, or null.
    static QCoro::Task<std::optional<QString>> renameOrg(QString deviceCode, QString name, QString orgCode,
                                                         std::optional<QString> sessionToken = {});
    static QCoro::Task<std::optional<QList<OrgNotificationModel>>>
    getNotifications(QString deviceCode, QString orgCode, std::optional<QString> sessionToken = {},
                     bool unreadOnly = false);
    // The reply's "count", read whatever "success" says; 0 on a raised error.
    static QCoro::Task<qint64> getUnreadNotificationsCount(QString deviceCode, QString orgCode,
                                                           std::optional<QString> sessionToken = {});
    // The same count, none on a raised error.
    static QCoro::Task<std::optional<qint64>> unreadNotificationsCount(QString deviceCode, QString orgCode,
                                                                       std::optional<QString> sessionToken = {});
    static QCoro::Task<bool> markNotificationRead(QString deviceCode, QString notificationId, QString orgCode,
                                                  std::optional<QString> sessionToken = {});
    static QCoro::Task<bool> markAllNotificationsRead(QString deviceCode, QString orgCode,
                                                      std::optional<QString> sessionToken = {});
    static QCoro::Task<bool> deleteNotification(QString deviceCode, QString notificationId, QString orgCode,
                                                std::optional<QString> sessionToken = {});

    // The text an operation reports for a raised error that is not a failed connection.
    static QString errorText(const std::exception& error);
    // "no_internet" for a failed connection, else `other`.
    static QString failureCode(const std::exception& error, const QString& other);
};
