#pragma once

#include <QString>
#include <optional>

// The organisation settings page's rules as plain functions: how a hidden
// value is masked, which phone texts are accepted, the password change's field
// errors and the one-time code's countdown text.
namespace SettingsView {

// "•" once per character of the value, at least 6 and at most 16 times.
QString bullets(const QString& value);

// An empty phone, or an optional "+" and 6 to 20 digits, blanks, hyphens or parentheses.
bool phoneAccepted(const QString& trimmedPhone);

// The field errors of a password change (localization keys) and whether it is sent.
struct PasswordCheck {
    std::optional<QString> currentError;
    std::optional<QString> newError;
    bool send = false;
};
// Both texts already trimmed. An empty current password is "fieldRequired"; a
// new one under 4 characters is "weakPassword"; only with neither is it sent.
PasswordCheck checkPasswords(const QString& current, const QString& next);

// The message (localization key) of a recovery e-mail step the backend
// refused: an address it does not take, too many codes asked for, a mail it
// could not send; any other reason, and no answer, is a connection error.
QString emailRefusalKey(const std::optional<QString>& message);

// Seconds as "mm:ss" (03:00, 00:59).
QString timerText(int secondsLeft);

} // namespace SettingsView
