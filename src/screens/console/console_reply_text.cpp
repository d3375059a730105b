/*
 * Turns the message of a failed console reply into text for the operator. keyFor looks the message
 * up in a fixed table that maps server codes to localisation keys. forMessage shows a network
 * error for an empty message, the translated text for a known code, and the message itself
 * otherwise. `of` reads the reply's message field and hands it to forMessage.
 */
#include "screens/console/console_reply_text.h"

#include <QHash>

#include "core/app_localizations.h"

namespace ConsoleReplyText {

std::optional<QString> keyFor(const QString& message)
{
    // Every code "developer_wallet", "admin_ads" and "admin_templates" answer,
    // and the refusals the server's front and its rights checks make first.
    static const QHash<QString, QString> kKeys{
        {QStringLiteral("no_internet"), QStringLiteral("noInternetConnection")},
        {QStringLiteral("insufficient_balance"), QStringLiteral("consoleErrInsufficientBalance")},
        {QStringLiteral("invalid_amount"), QStringLiteral("consoleErrInvalidAmount")},
        {QStringLiteral("account_not_found"), QStringLiteral("consoleErrAccountNotFound")},
        {QStringLiteral("forbidden"), QStringLiteral("consoleErrForbidden")},
        {QStringLiteral("not_developer"), QStringLiteral("consoleErrNotDeveloper")},
        {QStringLiteral("invalid_session"), QStringLiteral("consoleErrInvalidSession")},
        {QStringLiteral("request_not_pending"), QStringLiteral("consoleErrRequestNotPending")},
        {QStringLiteral("not_found"), QStringLiteral("consoleErrNotFound")},
        {QStringLiteral("code_mismatch"), QStringLiteral("deleteAccountCodeMismatch")},
        {QStringLiteral("cannot_delete_developer"), QStringLiteral("deleteAccountCannotDev")},
        {QStringLiteral("weak_password"), QStringLiteral("weakPassword")},
        {QStringLiteral("already_redeemed"), QStringLiteral("qrRequestAlreadyUsed")},
        {QStringLiteral("expired"), QStringLiteral("qrRequestExpired")},
        {QStringLiteral("invalid_image"), QStringLiteral("adminAdsIconInvalid")},
        {QStringLiteral("invalid_key"), QStringLiteral("consoleErrInvalidSetting")},
        {QStringLiteral("invalid_value"), QStringLiteral("consoleErrInvalidSetting")},
        {QStringLiteral("invalid_request"), QStringLiteral("consoleErrInvalidRequest")},
        {QStringLiteral("too_large"), QStringLiteral("consoleErrTooLarge")},
        {QStringLiteral("rate_limited"), QStringLiteral("consoleErrRateLimited")},
        {QStringLiteral("pro_closed"), QStringLiteral("consoleErrProClosed")},
        {QStringLiteral("server_error"), QStringLiteral("consoleErrServerError")},
        {QStringLiteral("invalid_api_key"), QStringLiteral("consoleErrInvalidApiKey")},
        {QStringLiteral("unexpected_response"), QStringLiteral("consoleErrUnexpectedResponse")},
    };
    // The lookup is exact and case-sensitive: a code with other casing or added spaces gives
    // nullopt. Two codes, invalid_key and invalid_value, share one text key.
    const auto it = kKeys.constFind(message);
    if (it == kKeys.constEnd())
        return std::nullopt;
    return *it;
}

QString forMessage(const QString& message)
{
    // An empty message reads as a generic network error rather than a blank snack bar.
    if (message.isEmpty())
        return loc("networkError");
    if (const std::optional<QString> key = keyFor(message))
        return AppLocalizations::translate(*key);
    // Anything outside the table, such as a transport error's own text, is shown untranslated.
    return message;
}

QString of(const ordered_json& reply)
{
    // Only the message field is read here. Whether the reply failed is judged by the caller, as
    // sendContactSettings does before calling this.
    return forMessage(json::string(reply, "message"));
}

} // namespace ConsoleReplyText
