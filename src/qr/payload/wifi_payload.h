#pragma once

#include <QString>
#include <optional>

// What a "WIFI:" payload holds, its escapes undone.
struct WifiNetwork {
    QString security; // T
    QString ssid; // S
    QString password; // P
    bool hidden = false; // H:true

    bool operator==(const WifiNetwork&) const = default;
};

// The network-join payload "WIFI:...;;". The characters that delimit its
// fields ("\", ";", ",", ":" and '"') are escaped with a backslash inside
// values, so a network name or password holding them survives the trip
// through a code.
namespace WifiPayload {

QString escape(const QString& value);
// The security word a payload may carry: "WPA", "WEP" or "nopass" (any letter
// case given, written as here); null for any other text.
std::optional<QString> knownSecurity(const QString& word);
// The value of the first field of `text` whose key is `key`: after the scheme
// "WIFI:" the fields are split at every unescaped ";", a field's key is its text
// before the first ":", and the value has its escapes undone. Empty when no
// field has that key.
QString field(const QString& text, const QString& key);

// The four fields in the order T, S, P, H, as the input screen writes them:
// "WIFI:T:<security>;S:<ssid>;P:<password>;H:true|false;;". A security word
// that is not one of the known ones is written as "WPA", so no text handed in
// can add fields to the payload.
QString build(const WifiNetwork& network);
// The three fields S, T, P without the hidden flag, as a stored network record
// is written: "WIFI:S:<ssid>;T:<security>;P:<password>;;" (security as in build).
QString buildRecord(const QString& ssid, const QString& security, const QString& password);
WifiNetwork read(const QString& text);

} // namespace WifiPayload
