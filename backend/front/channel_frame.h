#pragma once
// What the realtime hub reads of a client's text frame: the channel frame (a
// JSON object with a text "topic" and "event", and its "ref", "join_ref" and
// "payload"), and the bindings a join asks for. Pure functions of the text,
// with no socket, so that every input can be tried.
#include "json_out.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace channelframe {

struct Frame {
    Json topic; // a text
    std::string event;
    Json ref; // null when missing
    Json joinRef; // null when missing
    Json payload; // an empty object when missing
};

// Reads a frame of at most `maxBytes` (parsed within `limits::parseBounded`'s
// limits); nothing for anything else.
std::optional<Frame> read(const QByteArray& text, qsizetype maxBytes);

// One binding of a join's "postgres_changes": a table the channel serves,
// an event kind, and the organisation of the only filter served,
// "account_id=eq.<id>".
struct Binding {
    QString table; // "members" or "notifications"
    QString event; // "*", "INSERT", "UPDATE" or "DELETE"
    qint64 accountId = 0;
    const char* refusal = nullptr; // why it is refused; the rest is then unset
};

// Reads one item of a join's "postgres_changes".
Binding readBinding(const Json& item);

} // namespace channelframe
