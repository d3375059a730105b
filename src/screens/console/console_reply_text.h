#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

// What an operator reads for a console call that did not succeed. The codes
// the console functions answer ("insufficient_balance", "forbidden", …) read
// as sentences in the interface language; "no_internet" reads as no
// connection, an absent or empty message as a connection error, and any other
// message (a transport error's own text) is shown as it stands.
namespace ConsoleReplyText {

// The text key of a code the console functions answer; none for any other message.
std::optional<QString> keyFor(const QString& message);
// The display text of a failed reply object.
QString of(const ordered_json& reply);
// The display text of a reply's message.
QString forMessage(const QString& message);

} // namespace ConsoleReplyText
