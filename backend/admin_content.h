#pragma once
// Writes of the operators' public content: settings, house ads and ready-made
// templates, and the developer flag. Used by the command line and by the
// console's save actions, so both apply the same checks. Each call runs inside
// the caller's transaction; a refusal returns its code and changes nothing.
#include "json_out.h"

#include <QString>
#include <optional>

class MediaStore;
class Store;

namespace admincontent {

struct Result {
    QString error; // empty on success, else the refusal code
    Json row; // the stored row as the REST layer writes it
    qint64 id = 0;
};

// Upserts an "app_settings" row. The key must match ^[a-z0-9_]{1,64}$; the
// values of "pro_section", "welcome_gift", "web_ads" and "web_site" must parse
// as JSON, and "welcome_gift" must be a gift readGift() reads. Codes:
// "invalid_key", "invalid_value", "invalid_amount".
Result setSetting(Store& store, const QString& key, const QString& value);

// The credits of a "welcome_gift" value: {"qr", "scans"}, whole numbers from 0
// to the bounds of one operation (limits::kMaxQr, limits::kMaxScans); nothing
// for any other value. What "create_org" credits and what a write may store.
struct Gift {
    qint64 qr = 0;
    qint64 scans = 0;
};
std::optional<Gift> readGift(const Json& value);

// Checks a house-ad "content" value: an object of languages, each an object
// (or null) whose values are strings (at most 8,000 characters, no NUL) or
// null. One value of another type would make every client drop the whole list.
bool isValidAdContent(const Json& content);

// Adds or replaces a house ad from the keys of a save: "id"? (absent = a new
// ad), "content", "icons"? (language → standard base64 image), "sort_order",
// "active". At most 16 icons; each must be a PNG, JPEG, GIF or WebP image of
// at most 2 MB and 4096 pixels a side (the icons of one save together at most
// twice that square), read from its header before it is decoded; it is stored
// in "ad-icons" and its URL becomes content[lang]["icon"]. With
// "id" the content replaces the stored one wholesale, and the ad's icon files
// it no longer names are removed after commit. Codes: "invalid_request",
// "invalid_image", "not_found".
Result saveAd(Store& store, MediaStore& media, const Json& request);

// Deletes a house ad and, after commit, its icon files. Code: "not_found".
Result deleteAd(Store& store, MediaStore& media, qint64 id);

// Sets the template's device-local image handles to null; the template's own
// key order is kept.
void nullImageHandles(Json& templateJson);

// Adds or replaces a ready-made template from the keys of a save: "id"?
// (absent = a new row), "name", "template", "builtin_icon" (text or null),
// "sort_order", "published". Codes: "invalid_request", "not_found".
Result saveTemplate(Store& store, const Json& request);

// A stored template row as the console and the REST layer read it.
Json templateRow(Store& store, qint64 id);

// Sets "is_developer" on an existing organisation. Code: "account_not_found".
Result makeDeveloper(Store& store, const QString& code);

// Seats a developer organisation's administrator (its "admin" member row) on
// `device`, for an administrator device that was lost or reinstalled: the
// row moves to the device, and the owner sessions of the old device are
// revoked (reason "admin_seated"), those of the new one under its former row
// too (reason "member_changed": its rights changed); the old device's
// unsaved numbers are retired, its slot is freed and its realtime channels
// end at once. A device that holds a member row already is refused unless
// `replaceOperator`: that row then goes, since a device holds one row.
// Without an "admin" row one is made for the device. Codes:
// "account_not_found", "not_developer", "invalid_device_code" (not a
// canonical lower-case UUID nor "win_" and a Windows device id),
// "device_code_case_differs" (a device of the organisation has this code in
// other letter case), "device_holds_operator_row".
Result seatAdmin(Store& store, const QString& code, const QString& device, bool replaceOperator);

} // namespace admincontent
