/*
 * Each settings rule is a function of its arguments alone; phoneAccepted compiles its pattern
 * once, on the first call, and reuses it afterwards.
 */
#include "screens/org/settings_view.h"

#include <QRegularExpression>
#include <algorithm>

namespace SettingsView {

QString bullets(const QString& value)
{
    // A 3-character value still shows 6 bullets and a 40-character one shows 16, so the mask's
    // length gives only a rough hint of the real length.
    const qsizetype count = std::clamp<qsizetype>(value.size(), 6, 16);
    return QString(count, QChar(0x2022));
}

bool phoneAccepted(const QString& trimmedPhone)
{
    if (trimmedPhone.isEmpty())
        return true;
    static const QRegularExpression pattern(QStringLiteral(R"(^\+?[0-9\s\-()]{6,20}$)"));
    return pattern.match(trimmedPhone).hasMatch();
}

PasswordCheck checkPasswords(const QString& current, const QString& next)
{
    PasswordCheck check;
    if (current.isEmpty())
        check.currentError = QStringLiteral("fieldRequired");
    // A short new password returns at once with send still false, even when the current password
    // is filled.
    if (next.size() < 4) {
        check.newError = QStringLiteral("weakPassword");
        return check;
    }
    check.send = !check.currentError;
    return check;
}

QString emailRefusalKey(const std::optional<QString>& message)
{
    const QString reason = message.value_or(QString());
    if (reason == QLatin1String("invalid_email"))
        return QStringLiteral("emailInvalid");
    if (reason == QLatin1String("rate_limited"))
        return QStringLiteral("tooManyAttempts");
    if (reason == QLatin1String("email_send_failed"))
        return QStringLiteral("emailSendFailed");
    return QStringLiteral("otpNetworkError");
}

QString timerText(int secondsLeft)
{
    // A negative count shows 00:00, and 185 seconds gives 03:05; minutes are not capped, so 6000
    // seconds gives 100:00.
    const int s = std::max(0, secondsLeft);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace SettingsView
