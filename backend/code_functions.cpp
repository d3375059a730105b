/*
 * Implements the "image_codes" and "scan_code" functions: issuing numbered codes, accepting their
 * pictures, saving them as paid codes with scan limits, and listing, expiring, pausing, deleting,
 * editing and scanning them. A code passes through two tables: next_code inserts an issued_codes
 * row holding the hash of a one-time upload token; upload_image proves that token, decodes the PNG
 * on a worker and writes its image_url; save marks that row saved by the issuing device, charges
 * the ledger and inserts the image_codes row that every later action reads. Unsaved numbers older
 * than an hour are swept, with their pictures, by dropExpiredIssued on each new issue. Deletes and
 * edits run inside retryOnRace and write with conditional statements that match only if no scan
 * changed the row since it was read. registerCodeFunctions binds each action to its expected keys
 * and handler.
 */
#include "code_functions.h"

#include "code_rows.h"
#include "dispatcher.h"
#include "identity.h"
#include "media_store.h"
#include "picture_bounds.h"
#include "rate_limiter.h"
#include "request_limits.h"
#include "scan_engine.h"
#include "store.h"
#include "wallet_ledger.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSqlQuery>

using namespace codes;

namespace {

// An account may hold at most this many unsaved numbers issued within the pending window;
// next_code refuses the next one once the count reaches it.
constexpr int kMaxPending = 20;
// The pending window in seconds: an unsaved number issued longer ago than this no longer counts,
// can no longer take a picture, and is swept.
constexpr int kPendingSeconds = 3600;
// The largest sequence number; it fits the five zero-padded digits of imageName, so 99999 is the
// last number an organisation can be issued.
constexpr int kMaxSeq = 99999;
// Cap on the decoded PNG bytes of one upload: 2 * 1024 * 1024 = 2097152 bytes.
constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;

// Throws instead of returning a failure answer; in this file it is used only after the same call
// has already written (the sequence bump, the saved mark, the row edit), so the call ends by
// exception rather than by a normal fail().
[[noreturn]] void refuse(const char* message) { throw Refusal{fail(message)}; }

// Each issued number sweeps at most this many expired numbers of other
// organisations, so expired pictures never pile up faster than numbers are
// issued, however many organisations leave theirs.
constexpr int kSweptPerIssue = 8;

// The ISO time kPendingSeconds before now: an unsaved number issued at or after it is pending, one
// issued before it is expired.
QString pendingCutoff() { return serverclock::isoIn(-kPendingSeconds); }

// The stored name of an issued number's picture: made from the code itself,
// never from the request's file name.
QString imageName(const QString& orgCode, int seq)
{
    // The sequence is zero-padded to five digits, so org code "X" with seq 42 gives
    // "X/00042_smart.png"; deleteCode rebuilds the same name from the code's short id.
    return orgCode + QLatin1Char('/') + QStringLiteral("%1_smart.png").arg(seq, 5, 10, QLatin1Char('0'));
}

// 32 random bytes, base64url: the upload right of one issued number.
QString newUploadToken()
{
    // 32 bytes give 256 random bits; the base64url text without padding is 43 characters.
    QByteArray bytes(32, Qt::Uninitialized);
    // The system generator fills the buffer as 8 words of 32 bits, exactly the 32 bytes allocated.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    // Base64url avoids '+' and '/', so the token can travel in a form or URL as it is; only its
    // SHA-256 hex is stored.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sameText(const QString& a, const QString& b)
{
    // Both texts are compared as Latin-1 bytes; the callers pass hex digests, which convert
    // without loss.
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    // An empty text never matches, even another empty one, so a missing stored hash can never be
    // met by an empty digest.
    if (x.size() != y.size() || x.isEmpty())
        return false;
    // Every byte pair is XORed into one accumulator with no early exit, so the time taken does not
    // depend on where the first difference lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x.at(i) ^ y.at(i));
    return diff == 0;
}

// The caller's own organisation code named by "full_code" (or "code").
std::optional<CodeRow> ownCode(RequestContext& c, const char* key)
{
    // Yields nothing when the text does not parse, when it names another organisation, or when no
    // such code exists.
    const std::optional<FullCode> parsed = parseFullCode(text(c.body, key));
    if (!parsed || parsed->org != c.caller.orgCode)
        return std::nullopt;
    return findCode(c.store, parsed->org, parsed->seq);
}

QString callerName(RequestContext& c)
{
    // A caller with memberId 0 has no member row; the organisation name stands in.
    if (c.caller.memberId != 0) {
        QSqlQuery& q =
            c.store.exec(QStringLiteral("SELECT name FROM members WHERE id = ?"), {qlonglong(c.caller.memberId)});
        if (q.next()) {
            const QString name = q.value(0).toString();
            q.finish();
            if (!name.isEmpty())
                return name;
        }
    }
    // Reached also when the member row is missing or its name is empty.
    return c.caller.orgName;
}

Json balances(Store& store, qint64 accountId)
{
    // Both balances come from one ledger read and are sent as "qr_balance" and "scan_balance".
    const ledger::Balance b = ledger::balance(store, accountId);
    return Json{{"success", true}, {"qr_balance", b.qr}, {"scan_balance", b.scans}};
}

// --- next_code ---------------------------------------------------------------

Json nextCode(RequestContext& c, MediaStore& media)
{
    Store& store = c.store;
    const qlonglong account = c.caller.accountId;
    // Issued codes left unsaved for an hour no longer hold a place; they go
    // with their pictures, and a few other organisations' go along.
    dropExpiredIssued(store, media, account, 0);
    // Account 0 takes the across-organisation branch of dropExpiredIssued: the oldest expired
    // numbers of any account, at most kSweptPerIssue of them; the line above sweeps the caller's
    // own without a limit.
    dropExpiredIssued(store, media, 0, kSweptPerIssue);
    // One QR credit is needed per saved code; the credit itself is taken only by save, so an
    // issued number costs nothing yet.
    if (ledger::balance(store, account).qr < 1)
        return fail("insufficient_qr_balance");
    // The number comes from one conditional UPDATE, which also holds the
    // organisation row's lock while the pending codes are counted.
    QSqlQuery& q = store.exec(
        QStringLiteral("UPDATE accounts SET next_seq = next_seq + 1 WHERE id = ? AND next_seq <= ? RETURNING next_seq"),
        {account, kMaxSeq});
    if (!q.next())
        return fail("code_space_exhausted");
    // RETURNING gives the value after the increment, so the issued number is the one before it:
    // next_seq 7 becomes 8 and 7 is issued. Once next_seq reaches 100000 the WHERE matches nothing
    // and the space is exhausted.
    const int seq = q.value(0).toInt() - 1;
    q.finish();
    QSqlQuery& pending = store.exec(
        QStringLiteral(
            "SELECT COUNT(*) FROM issued_codes WHERE account_id = ? AND saved_at IS NULL AND issued_at >= ?"),
        {account, pendingCutoff()});
    // A failed count step is taken as zero pending codes.
    const qint64 count = pending.next() ? pending.value(0).toLongLong() : 0;
    pending.finish();
    // The sequence has already advanced at this point, which is why this refusal throws rather
    // than returning fail().
    if (count >= kMaxPending)
        refuse("too_many_pending");
    const QString full = formatFullCode(c.caller.orgCode, seq);
    // Only the issuer learns the upload token; the number itself is easy to guess.
    const QString uploadToken = newUploadToken();
    // The token's SHA-256 hex is stored, never the token; the issuing device is recorded so that
    // only it can later save the number.
    store.exec(QStringLiteral("INSERT INTO issued_codes (full_code, account_id, seq_number, device_code, issued_at, "
                              "upload_token_hash) VALUES (?, ?, ?, ?, ?, ?)"),
               {full, account, seq, c.caller.device, isoNow(), identity::sha256Hex(uploadToken)});
    // The plain token appears only in this answer; later calls can only compare against its hash.
    return Json{{"success", true}, {"code", utf8(full)}, {"upload_token", utf8(uploadToken)}};
}

// --- upload_image --------------------------------------------------------------

// A PNG of at most 2 MB whose header declares a picture within the bounds,
// and what it declares; nothing otherwise. Nothing is decoded here.
struct AcceptedPng {
    // The decoded PNG bytes, kept for the decoder and for storage.
    QByteArray bytes;
    // The dimensions and format the PNG header declares; its decodedBytes() is what deferPicture
    // books as the decode's cost.
    pictures::Header header;
};
std::optional<AcceptedPng> acceptPng(const QString& base64)
{
    // Rejects oversized text before decoding: (2097152 / 3 + 2) * 4 + 16 = 2796224 characters, a
    // little above the 2796204 that 2 MiB encodes to, leaving room for padding and stray
    // characters.
    if (base64.size() > (kMaxImageBytes / 3 + 2) * 4 + 16)
        return std::nullopt;
    // Any character outside the base64 alphabet fails the whole decode instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxImageBytes)
        return std::nullopt;
    // Only the header is parsed; a PNG whose header lies about its size is still caught by the
    // decoder's allocation limit later.
    const std::optional<pictures::Header> header = pictures::pngHeader(decoded.decoded);
    if (!header || !pictures::withinBounds(*header))
        return std::nullopt;
    return AcceptedPng{decoded.decoded, *header};
}

// Whether a PNG decodes whole; run off the serving thread. The decoder may
// hold no more than twice the bound of a decoded picture (its 16-bit grey
// with alpha takes twice its bytes in memory), whatever the file says past
// its header.
bool decodes(const QByteArray& png)
{
    // The buffer reads the bytes in memory; no file is written for the check.
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // setAllocationLimit takes megabytes, so twice kMaxDecodedBytes is divided by 1024 * 1024; a
    // picture needing more fails to read and counts as not decoding.
    reader.setAllocationLimit(int(2 * pictures::kMaxDecodedBytes / (1024 * 1024)));
    // A null image means the reader failed, whether from corrupt data or the allocation limit.
    return !reader.read().isNull();
}

Json uploadImage(RequestContext& c, MediaStore& media)
{
    Store& store = c.store;
    const std::optional<identity::Org> org = identity::findOrg(store, text(c.body, "org_code"));
    // A closed section refuses everyone but developer organisations; an unknown organisation falls
    // through to "unknown_code" below instead.
    if (org && !org->isDeveloper && !identity::sectionOpen(store))
        return fail("pro_closed");
    const std::optional<FullCode> parsed = parseFullCode(text(c.body, "code"));
    if (!org || !parsed || parsed->org != org->code)
        return fail("unknown_code");
    // The code is rebuilt from its parsed parts, so the lookup uses the canonical form whatever
    // spelling the request sent.
    const QString full = formatFullCode(org->code, parsed->seq);
    // The form carries no member credential: the upload token that
    // "next_code" gave the issuer of this number is the right to its
    // picture. Anyone else, who can guess the number, is refused before the
    // image is even decoded, and the stored picture stays.
    const std::optional<bool> holds = uploadTokenHolds(store, org->code, full, text(c.body, "upload_token"));
    // No answer means no pending unsaved number of that organisation exists (unknown, saved or
    // expired).
    if (!holds)
        return fail("unknown_code");
    // The number exists but the token is missing or does not match its stored hash.
    if (!*holds)
        return fail("forbidden");
    // Size, base64 and header bounds are checked here on the serving thread; the costly full
    // decode is deferred.
    const std::optional<AcceptedPng> png = acceptPng(text(c.body, "image_base64"));
    if (!png)
        return fail("invalid_image");
    // Decoding a picture takes far longer than anything else of a call: it
    // runs on the pictures' lane of the worker threads, its expected cost
    // (its decoded bytes) booked to the client's serving time when it is
    // queued, and the picture is stored once it is known to decode, if the
    // number is still the caller's.
    c.deferPicture(
        png->header.decodedBytes(), [bytes = png->bytes] { return QVariant(decodes(bytes)); },
        [&media, bytes = png->bytes, orgCode = org->code, orgId = org->id, seq = parsed->seq,
         full](RequestContext& later, const QVariant& decoded) -> Json {
            // The worker's verdict comes back as a QVariant holding the bool from decodes().
            if (!decoded.toBool())
                return fail("invalid_image");
            Store& db = later.store;
            // The token is checked again against the state at this later time; the number may have
            // been saved, swept or retired since the first check.
            const std::optional<bool> still = uploadTokenHolds(db, orgCode, full, text(later.body, "upload_token"));
            if (!still)
                return fail("unknown_code");
            if (!*still)
                return fail("forbidden");
            // The stored name is made from the code itself ("<short
            // id>_smart.png", what the creator sends): nothing of the
            // request's file name reaches a path, and one code can never
            // replace another code's picture.
            const QString name = imageName(orgCode, seq);
            // The URL is derived from the same fixed name, so a repeated upload for one number
            // points at the same file.
            const QString url = media.urlFor(QStringLiteral("code-images"), name);
            // The number may have been saved, swept or retired since it was
            // checked (the picture was decoded in between): the write lands
            // only on a number still issued to this token and unsaved, in one
            // statement that also locks its row, so that a save or a sweep of
            // it waits for this transaction. Nothing is written otherwise.
            QSqlQuery& claimed = db.exec(
                QStringLiteral("UPDATE issued_codes SET image_url = ? WHERE full_code = ? AND account_id = ? AND "
                               "saved_at IS NULL AND issued_at >= ? AND upload_token_hash = ? RETURNING full_code"),
                {url, full, qlonglong(orgId), pendingCutoff(), identity::sha256Hex(text(later.body, "upload_token"))});
            // No row means one of the claim's conditions failed: saved, expired, retired (its hash
            // cleared) or a different token.
            const bool held = claimed.next();
            claimed.finish();
            if (!held)
                return fail("unknown_code");
            // Written inside the transaction: a rollback removes the file again.
            media.store(QStringLiteral("code-images"), name, bytes, QStringLiteral("image/png"), orgId);
            return Json{{"success", true}, {"url", utf8(url)}};
        });
    // The handler itself returns only an empty object; the upload's outcome is the Json built by
    // the second callback above.
    return Json::object();
}

// --- save --------------------------------------------------------------------

bool knownVisibility(const QString& v)
{
    // Exactly three visibility values are accepted; anything else, including an empty text, is
    // "invalid_request".
    return v == QLatin1String("public_direct") || v == QLatin1String("public_tracked")
        || v == QLatin1String("private_org");
}

// A scan limit of the request: a whole number from 1 to the product's bound.
std::optional<qint64> positiveLimit(const Json& body, const char* key, bool* bad)
{
    // An absent or null key means no limit and leaves bad untouched.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // A value that is not a whole number from 1 to limits::kMaxScans sets bad; both limits of a
    // request share the one flag, so either being wrong fails the call.
    const std::optional<qint64> value = limits::wholeIn(*it, 1, limits::kMaxScans);
    if (!value)
        *bad = true;
    return value;
}

Json saveCode(RequestContext& c)
{
    Store& store = c.store;
    // An absent visibility reads as empty text and fails the check below.
    const QString visibility = text(c.body, "visibility");
    if (!knownVisibility(visibility))
        return fail("invalid_request");
    bool badLimit = false;
    const std::optional<qint64> maxTotal = positiveLimit(c.body, "max_total_scans", &badLimit);
    const std::optional<qint64> maxPerDevice = positiveLimit(c.body, "max_scans_per_device", &badLimit);
    if (badLimit)
        return fail("invalid_limit");
    std::optional<QString> expires;
    // An expiry that is present but does not parse fails the call; an absent one leaves the code
    // without expiry.
    if (c.body.contains("expires_at")) {
        expires = parseExpiry(text(c.body, "expires_at"));
        if (!expires)
            return fail("invalid_request");
    }
    // Another organisation's code is answered as unknown rather than forbidden.
    const std::optional<FullCode> parsed = parseFullCode(text(c.body, "code"));
    if (!parsed || parsed->org != c.caller.orgCode)
        return fail("unknown_code");
    const QString full = formatFullCode(parsed->org, parsed->seq);
    const qlonglong account = c.caller.accountId;
    const QString now = isoNow();

    // Marking the issued code saved is the one step a replay cannot pass. A
    // number is saved only by the device it was issued to: its picture was
    // that device's upload, and the saved code names that device.
    QSqlQuery& mark = store.exec(QStringLiteral("UPDATE issued_codes SET saved_at = ? WHERE full_code = ? AND "
                                                "account_id = ? AND device_code = ? AND saved_at IS NULL "
                                                "RETURNING image_url"),
                                 {now, full, account, c.caller.device});
    // No row is marked when the number is unknown, already saved, or issued to another device.
    if (!mark.next()) {
        mark.finish();
        // Tells the two cases apart: an unsaved number of this account held by another device is
        // "forbidden", anything else "unknown_code".
        QSqlQuery& other = store.exec(
            QStringLiteral("SELECT 1 FROM issued_codes WHERE full_code = ? AND account_id = ? AND saved_at IS NULL"),
            {full, account});
        return fail(other.next() ? "forbidden" : "unknown_code");
    }
    // The picture URL recorded by upload_image, or null when none was uploaded.
    const QVariant imageUrl = mark.value(0);
    mark.finish();

    const QString creator = callerName(c);
    // A scan limit is reserved from the wallet up front: max_total_scans 50 takes 1 QR credit and
    // 50 scans; without a limit nothing but the QR credit is taken.
    const qint64 reserve = maxTotal.value_or(0);
    // The ledger entry is tied to the code's full text and to the caller's name and device.
    const ledger::Outcome paid =
        ledger::apply(store, account,
                      {QStringLiteral("consume"), -1, -reserve, QStringLiteral("tx_reason_create"),
                       Json{{"code", utf8(full)}}, creator, c.caller.device, full});
    // Any outcome but Done throws, since the saved mark has already been written.
    if (paid != ledger::Outcome::Done)
        refuse(ledger::refusal(paid));

    // A label that is not a string is stored as null.
    const Json label = c.body["label"];
    // The new row starts with scan_count 0, status 'active', is_first_edit 1, and scans_remaining
    // equal to the reserved limit (null when unlimited); scan_balance_used records the
    // reservation.
    store.insertWithNewId(
        QStringLiteral(
            "INSERT INTO image_codes (id, account_id, full_code, org_code, seq_number, label, data_type, data, "
            "image_url, scan_count, status, visibility, creator_device_code, creator_name, created_at, "
            "max_total_scans, max_scans_per_device, scans_remaining, scan_balance_used, is_first_edit, expires_at, "
            "notify_on_scan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'active', ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?) "
            "ON CONFLICT (id) DO NOTHING"),
        {account, full, c.caller.orgCode, parsed->seq,
         label.is_string() ? QVariant(qstr(label.get<std::string>())) : Store::nullText(), text(c.body, "data_type"),
         qstr(stringValues(c.body["data"]).dump()), imageUrl.isNull() ? Store::nullText() : imageUrl, visibility,
         c.caller.device, creator, now, maxTotal ? QVariant(qlonglong(*maxTotal)) : Store::nullInt(),
         maxPerDevice ? QVariant(qlonglong(*maxPerDevice)) : Store::nullInt(),
         maxTotal ? QVariant(qlonglong(*maxTotal)) : Store::nullInt(), qlonglong(reserve),
         expires ? QVariant(*expires) : Store::nullText(), c.body.value("notify_on_scan", false) ? 1 : 0});
    // Saving counts as account activity.
    store.exec(QStringLiteral("UPDATE accounts SET last_activity = ? WHERE id = ?"), {now, account});
    return Json{{"success", true}, {"message", "saved"}};
}

// --- lists -------------------------------------------------------------------

Json listOrgCodes(RequestContext& c)
{
    // Every code with its organisation's code in one statement, newest first.
    QSqlQuery& q = c.store.exec(QStringLiteral("SELECT ") + codes::rowColumns() + codes::rowSource()
                                    + QStringLiteral("WHERE c.account_id = ? ORDER BY c.created_at DESC, c.id DESC"),
                                {qlonglong(c.caller.accountId)});
    // The query text comes from codes::rowColumns and rowSource, so rowFrom reads columns in the
    // order they define.
    Json rows = Json::array();
    // codeJson shapes each row for the caller.
    while (q.next())
        rows.push_back(codeJson(codes::rowFrom(q), c.caller));
    q.finish();
    return Json{{"success", true}, {"codes", rows}};
}

Json listScans(RequestContext& c)
{
    Store& store = c.store;
    // Only the caller's own organisation's codes can be listed; anything else is "not_found".
    const std::optional<CodeRow> code = ownCode(c, "full_code");
    if (!code)
        return fail("not_found");
    const QString filter = text(c.body, "filter");
    // -1 means no filter: the "? = -1 OR" clause then lets every row through; "members" passes 1
    // and "non_members" 0, and any other filter text lists all.
    int memberFilter = -1;
    if (filter == QLatin1String("members"))
        memberFilter = 1;
    else if (filter == QLatin1String("non_members"))
        memberFilter = 0;
    // Newest first, with seq breaking ties between scans stamped with the same time.
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT device_code, method, result, scanned_at, country, city, os_name, is_mobile, "
                                  "is_new_device, is_proxy, is_org_member, member_name, member_role, fingerprint "
                                  "FROM scan_logs WHERE image_code_id = ? AND (? = -1 OR is_org_member = ?) "
                                  "ORDER BY scanned_at DESC, seq DESC"),
                   {qlonglong(code->id), memberFilter, memberFilter});
    // Null columns become JSON null rather than empty strings.
    const auto optText = [](const QVariant& v) { return v.isNull() ? Json(nullptr) : Json(utf8(v.toString())); };
    // Every scanner but the caller's own device is answered masked.
    const auto shown = [&](const QString& device) { return utf8(identity::shownDevice(c.caller, device)); };
    struct Row {
        Json json;
        QString device;
        QString fingerprint;
    };
    // All rows are read before any fingerprint lookup runs, so the second statement never runs
    // while this one is still being stepped.
    std::vector<Row> rows;
    while (q.next()) {
        rows.push_back({Json{{"device_code", shown(q.value(0).toString())},
                             {"method", utf8(q.value(1).toString())},
                             {"result", utf8(q.value(2).toString())},
                             {"scanned_at", utf8(q.value(3).toString())},
                             {"country", optText(q.value(4))},
                             {"city", optText(q.value(5))},
                             {"os_name", optText(q.value(6))},
                             {"is_mobile", q.value(7).toInt() == 1},
                             {"is_new_device", q.value(8).toInt() == 1},
                             {"is_proxy", q.value(9).toInt() == 1},
                             {"is_org_member", q.value(10).toInt() == 1},
                             {"member_name", optText(q.value(11))},
                             {"member_role", optText(q.value(12))}},
                        q.value(0).toString(), q.value(13).toString()});
    }
    // Other devices seen with the same fingerprint on this organisation's codes.
    std::map<QString, QStringList> seen;
    // Each distinct fingerprint is looked up once and kept in seen, so ten scans with one
    // fingerprint cost one extra query.
    Json scans = Json::array();
    for (Row& row : rows) {
        Json same = Json::array();
        // A scan without a fingerprint gets an empty list.
        if (!row.fingerprint.isEmpty()) {
            auto it = seen.find(row.fingerprint);
            if (it == seen.end()) {
                QSqlQuery& d =
                    store.exec(QStringLiteral("SELECT DISTINCT device_code FROM scan_logs WHERE account_id = "
                                              "? AND fingerprint = ? ORDER BY device_code"),
                               {qlonglong(c.caller.accountId), row.fingerprint});
                QStringList all;
                while (d.next())
                    all << d.value(0).toString();
                it = seen.emplace(row.fingerprint, all).first;
            }
            // The row's own device is left out; the rest are masked like the scanner column.
            for (const QString& device : it->second) {
                if (device != row.device)
                    same.push_back(shown(device));
            }
        }
        // Every scan carries the key, empty when nothing matched.
        row.json["same_device_codes"] = same;
        scans.push_back(std::move(row.json));
    }
    return Json{{"success", true}, {"scans", scans}};
}

// --- expire, toggle, delete ------------------------------------------------

Json expireCode(RequestContext& c)
{
    const std::optional<CodeRow> code = ownCode(c, "full_code");
    if (!code)
        return fail("not_found");
    // Expiring an expired code again succeeds with nothing refunded, so a repeated call is
    // harmless.
    if (code->status == QLatin1String("expired"))
        return Json{{"success", true}, {"scans_refunded", 0}};
    // A code can only be expired once its own date has passed.
    if (!code->pastDate())
        return fail("not_expired");
    // expireWithRefund returns the number of scans given back, sent as scans_refunded.
    return Json{{"success", true}, {"scans_refunded", expireWithRefund(c.store, code->id)}};
}

Json toggleStatus(RequestContext& c)
{
    const std::optional<CodeRow> code = ownCode(c, "full_code");
    if (!code)
        return fail("not_found");
    // Both the stored status and a passed date count as expired.
    if (code->status == QLatin1String("expired") || code->pastDate())
        return fail("code_expired");
    // The CASE flips active to paused and any other status to active; the status guard covers an
    // expiry written between the read above and this update.
    QSqlQuery& q = c.store.exec(
        QStringLiteral("UPDATE image_codes SET status = CASE WHEN status = 'active' THEN 'paused' ELSE 'active' END "
                       "WHERE id = ? AND status <> 'expired' RETURNING status"),
        {qlonglong(code->id)});
    // No row means the code was expired in the meantime.
    if (!q.next())
        return fail("code_expired");
    const QString status = q.value(0).toString();
    q.finish();
    return Json{{"success", true}, {"new_status", utf8(status)}};
}

Json deleteCode(RequestContext& c, MediaStore& media)
{
    Store& store = c.store;
    const std::optional<FullCode> parsed = parseFullCode(text(c.body, "full_code"));
    // Another organisation's code is not the caller's to delete, and not
    // said to be gone: answered as its other actions answer it.
    if (!parsed || parsed->org != c.caller.orgCode)
        return fail("not_found");
    // The lambda returns an answer when done, or no answer when a concurrent change made its
    // conditional delete miss; that case is left to retryOnRace.
    return retryOnRace(store, "code_delete", [&]() -> std::optional<Json> {
        const std::optional<CodeRow> code = findCode(store, parsed->org, parsed->seq);
        // The read happens inside the retried step, so each attempt sees the current row.
        if (!code)
            return Json{{"success", true}}; // one of its own, already gone: safe under retries
        // A null or negative scans_remaining refunds nothing: remaining 12 refunds 12, null
        // refunds 0.
        const qint64 left = std::max<qint64>(0, code->scansRemaining.value_or(0));
        // The delete matches only if scans_remaining is unchanged since the read; COALESCE maps
        // null to -1 on both sides, so an unlimited code still matches.
        QSqlQuery& q =
            store.exec(QStringLiteral("DELETE FROM image_codes WHERE id = ? AND COALESCE(scans_remaining, -1) = ?"),
                       {qlonglong(code->id), qlonglong(code->scansRemaining.value_or(-1))});
        // A scan between the read and the delete changed the row; nothing is deleted or refunded
        // on this attempt.
        if (q.numRowsAffected() <= 0)
            return std::nullopt;
        // The issued number goes too, so it is not left to the sweep.
        store.exec(QStringLiteral("DELETE FROM issued_codes WHERE full_code = ?"), {code->fullCode});
        // The picture name is rebuilt from the code's short id, the same form imageName produces
        // for the number.
        media.remove(QStringLiteral("code-images"),
                     code->orgCode + QLatin1Char('/') + code->shortId() + QStringLiteral("_smart.png"));
        // The refund is written only after the delete succeeded, so it is credited at most once
        // per deleted row.
        if (left > 0) {
            ledger::apply(store, code->accountId,
                          {QStringLiteral("refund"), 0, left, QStringLiteral("tx_reason_delete"),
                           Json{{"code", utf8(code->fullCode)}, {"scans", left}}, callerName(c), c.caller.device,
                           code->fullCode});
        }
        // The notification names the code by its label, or by its short id when the label is
        // absent or empty.
        const QString label = code->label && !code->label->isEmpty() ? *code->label : code->shortId();
        identity::insertNotification(store, code->accountId, {}, QStringLiteral("qr_deleted"),
                                     QStringLiteral("notif_qr_deleted_title"), QStringLiteral("notif_qr_deleted_body"),
                                     Json{{"label", utf8(label)}, {"scans_refunded", left}}, code->fullCode, code->id);
        return Json{{"success", true}};
    });
}

// --- update_code -------------------------------------------------------------

Json updateCode(RequestContext& c)
{
    Store& store = c.store;
    const Json& body = c.body;
    bool badLimit = false;
    const std::optional<qint64> maxTotal = positiveLimit(body, "max_total_scans", &badLimit);
    const std::optional<qint64> maxPerDevice = positiveLimit(body, "max_scans_per_device", &badLimit);
    if (badLimit)
        return fail("invalid_limit");
    // Three states: absent leaves the expiry, null clears it, a valid date replaces it; an invalid
    // date fails the call.
    std::optional<std::optional<QString>> newExpiry; // outer: given; inner: null clears
    if (body.contains("expires_at")) {
        if (body["expires_at"].is_null()) {
            newExpiry = std::optional<QString>();
        } else {
            const std::optional<QString> parsed = parseExpiry(text(body, "expires_at"));
            if (!parsed)
                return fail("invalid_request");
            newExpiry = parsed;
        }
    }

    // Each attempt reads the code afresh, and its conditional update returns no answer when a scan
    // intervened.
    return retryOnRace(store, "code_update", [&]() -> std::optional<Json> {
        std::optional<CodeRow> code = ownCode(c, "full_code");
        if (!code)
            return fail("not_found");
        // Expired codes cannot be edited; a code only past its date is still accepted here.
        if (code->status == QLatin1String("expired"))
            return fail("code_expired");

        // next starts as a copy of the stored row; only keys present in the request change it, so
        // absent keys keep their values.
        CodeRow next = *code;
        if (body.contains("label"))
            next.label = body["label"].is_null() ? std::nullopt : std::optional<QString>(text(body, "label"));
        if (maxTotal)
            next.maxTotal = maxTotal;
        if (maxPerDevice)
            next.maxPerDevice = maxPerDevice;
        if (newExpiry)
            next.expiresAt = *newExpiry;
        if (body.contains("data_type"))
            next.dataType = text(body, "data_type");
        if (body.contains("data"))
            next.data = stringValues(body["data"]);
        // A new limit below the scans already counted is refused: with 30 scans counted, a limit
        // of 20 fails.
        if (next.maxTotal && *next.maxTotal < code->scanCount)
            return fail("below_scan_count");

        // A limit can be set or changed but not removed: positiveLimit yields nothing for null, so
        // next.maxTotal keeps the stored one.
        const bool limitChanged = next.maxTotal != code->maxTotal;
        const bool changed = limitChanged || next.label != code->label || next.maxPerDevice != code->maxPerDevice
            || next.expiresAt != code->expiresAt || next.dataType != code->dataType || next.data != code->data;
        // An edit that changes nothing answers with the balances and charges no fee.
        if (!changed)
            return balances(store, code->accountId);

        // Scans reserved (delta > 0) or released (delta < 0) by a new limit.
        qint64 delta = 0;
        // With an old limit the delta is the difference of limits: 100 to 150 reserves 50. Without
        // one it is the new limit minus the scans counted: 30 counted and a new limit of 80
        // reserves 50.
        if (limitChanged)
            delta = code->maxTotal ? *next.maxTotal - *code->maxTotal : *next.maxTotal - code->scanCount;
        // With a limit, remaining is limit minus scans counted (80 - 30 = 50); without one the
        // stored value stays.
        const std::optional<qint64> remaining =
            next.maxTotal ? std::optional<qint64>(*next.maxTotal - code->scanCount) : code->scansRemaining;

        // The row first (the same order as a scan takes its locks), only if no
        // scan counted in between; then the wallet.
        QSqlQuery& q = store.exec(
            QStringLiteral("UPDATE image_codes SET label = ?, max_total_scans = ?, max_scans_per_device = ?, "
                           "expires_at = ?, data_type = ?, data = ?, scans_remaining = ?, "
                           "scan_balance_used = scan_balance_used + ?, is_first_edit = 0 "
                           "WHERE id = ? AND scan_count = ? AND status <> 'expired'"),
            {next.label ? QVariant(*next.label) : Store::nullText(),
             next.maxTotal ? QVariant(qlonglong(*next.maxTotal)) : Store::nullInt(),
             next.maxPerDevice ? QVariant(qlonglong(*next.maxPerDevice)) : Store::nullInt(),
             next.expiresAt ? QVariant(*next.expiresAt) : Store::nullText(), next.dataType, qstr(next.data.dump()),
             remaining ? QVariant(qlonglong(*remaining)) : Store::nullInt(), qlonglong(delta), qlonglong(code->id),
             qlonglong(code->scanCount)});
        // The scan_count guard matched nothing: a scan counted since the read, or the code
        // expired, so the attempt returns no answer.
        if (q.numRowsAffected() <= 0)
            return std::nullopt;

        const Json params{{"code", utf8(code->fullCode)}};
        const QString member = callerName(c);
        // The first edit is free (0 QR) and recorded as such; each later edit costs one QR credit.
        const ledger::Outcome fee =
            ledger::apply(store, code->accountId,
                          {QStringLiteral("edit_fee"), code->isFirstEdit ? 0 : -1, 0,
                           code->isFirstEdit ? QStringLiteral("tx_reason_edit_free") : QStringLiteral("tx_reason_edit"),
                           params, member, c.caller.device, code->fullCode});
        if (fee != ledger::Outcome::Done)
            refuse(ledger::refusal(fee));
        // The scan wallet moves opposite to the reservation: reserving 50 takes 50 scans,
        // releasing 20 gives 20 back.
        if (delta != 0) {
            const ledger::Outcome adjust =
                ledger::apply(store, code->accountId,
                              {QStringLiteral("edit_scan_adjust"), 0, -delta, QStringLiteral("tx_reason_edit"), params,
                               member, c.caller.device, code->fullCode});
            if (adjust != ledger::Outcome::Done)
                refuse(ledger::refusal(adjust));
        }
        // Balances are read after the fee and adjustment, so the answer shows the wallet after
        // this edit.
        return balances(store, code->accountId);
    });
}

// --- scan_code ---------------------------------------------------------------

Json scanCode(RequestContext& c)
{
    scans::ScanRequest request;
    request.fullCode = text(c.body, "full_code");
    request.device = text(c.body, "device_code");
    request.fingerprint = text(c.body, "fingerprint");
    // Method, platform and source are truncated to 32, 64 and 64 characters; an empty method
    // becomes "camera".
    request.method = text(c.body, "method").left(32);
    if (request.method.isEmpty())
        request.method = QStringLiteral("camera");
    request.platform = text(c.body, "platform").left(64);
    request.source = text(c.body, "source").left(64);
    request.osName = scans::osFromPlatform(request.platform) + QStringLiteral(" — Lumora");
    request.isMobile = scans::mobilePlatform(request.platform);
    // Rate limiting applies only when a limiter is present and enabled.
    if (c.limiter && c.limiter->enabled()) {
        // The limit key is built from the code text, and the bucket is per client address per key,
        // allowing kScansPerSecond in a one-second window.
        const QString key = scans::limitKey(request.fullCode);
        if (!c.limiter->allow(QStringLiteral("scan:") + c.clientAddress + QLatin1Char(':') + key,
                              scans::kScansPerSecond, 1)) {
            // A refused scan is still noted; the second allow, on a per-key bucket of
            // kLoggedRefusalsPerMinute over 60 seconds, tells noteRateLimited whether this refusal
            // is still within that budget.
            scans::noteRateLimited(
                c.store, request,
                c.limiter->allow(QStringLiteral("scan_logged:") + key, scans::kLoggedRefusalsPerMinute, 60));
            return Json{{"result", "rate_limited"}, {"message", "rate_limited"}};
        }
    }
    // All checks of the scan itself, and the counting, happen in scans::scan.
    const scans::ScanVerdict verdict = scans::scan(c.store, request);
    // A failed scan answers only its result, never the code's data.
    if (verdict.result != QLatin1String("success"))
        return Json{{"result", utf8(verdict.result)}};
    return Json{
        {"result", "success"},    {"data_type", utf8(verdict.dataType)}, {"data", verdict.data},
        {"label", verdict.label}, {"scan_count", verdict.scanCount},     {"visibility", utf8(verdict.visibility)}};
}

} // namespace

// The handlers capture media by reference, so the MediaStore must outlive the dispatcher's
// registered actions.
void registerCodeFunctions(Dispatcher& dispatcher, MediaStore& media)
{
    const KeySpec org{"org_code", KeyType::String};
    const KeySpec device{"device_code", KeyType::String};
    const KeySpec token{"session_token", KeyType::String, false};
    const KeySpec fullCode{"full_code", KeyType::String};

    FunctionSpec codesFn;
    codesFn.name = "image_codes";
    auto& a = codesFn.actions;
    // Each action of "image_codes" names the keys the dispatcher expects and the handler it calls.
    a["next_code"] = ActionSpec{{org, device, token}, [&media](RequestContext& c) { return nextCode(c, media); }};
    a["upload_image"] = ActionSpec{{org,
                                    device,
                                    {"code", KeyType::String},
                                    {"upload_token", KeyType::String, false},
                                    {"filename", KeyType::String},
                                    {"image_base64", KeyType::String}},
                                   [&media](RequestContext& c) { return uploadImage(c, media); }};
    a["save"] = ActionSpec{{org,
                            device,
                            {"code", KeyType::String},
                            {"data_type", KeyType::String},
                            {"data", KeyType::Object},
                            {"image_url", KeyType::String, false, true},
                            {"label", KeyType::String, false, true},
                            {"visibility", KeyType::String},
                            token,
                            {"max_total_scans", KeyType::Integer, false},
                            {"max_scans_per_device", KeyType::Integer, false},
                            {"expires_at", KeyType::String, false},
                            {"notify_on_scan", KeyType::Boolean, false}},
                           saveCode};
    a["list_org_codes"] = ActionSpec{{org, device, token}, listOrgCodes};
    a["list_scans"] = ActionSpec{{org, device, fullCode, {"filter", KeyType::String, false}, token}, listScans};
    a["expire_code"] = ActionSpec{{org, device, fullCode, token}, expireCode};
    a["toggle_status"] = ActionSpec{{org, device, fullCode, token}, toggleStatus};
    a["delete_code"] =
        ActionSpec{{org, device, fullCode, token}, [&media](RequestContext& c) { return deleteCode(c, media); }};
    a["update_code"] = ActionSpec{{org,
                                   device,
                                   fullCode,
                                   token,
                                   {"label", KeyType::String, false, true},
                                   {"max_total_scans", KeyType::Integer, false},
                                   {"max_scans_per_device", KeyType::Integer, false},
                                   {"expires_at", KeyType::String, false, true},
                                   {"data_type", KeyType::String, false},
                                   {"data", KeyType::Object, false}},
                                  updateCode};
    dispatcher.registerFunction(std::move(codesFn));

    FunctionSpec scanFn;
    scanFn.name = "scan_code";
    // "scan_code" has no action names: withoutAction is its only handler.
    scanFn.withoutAction = ActionSpec{{{"full_code", KeyType::String},
                                       {"device_code", KeyType::String},
                                       {"org_code", KeyType::String, false},
                                       {"method", KeyType::String, false},
                                       {"fingerprint", KeyType::String, false},
                                       {"platform", KeyType::String, false},
                                       {"source", KeyType::String, false}},
                                      scanCode};
    dispatcher.registerFunction(std::move(scanFn));
}

namespace codes {

// Three answers: no value when no unsaved, unexpired number of that organisation matches; false
// when the token is empty or its hash differs; true when it matches.
std::optional<bool> uploadTokenHolds(Store& store, const QString& orgCode, const QString& fullCode,
                                     const QString& token)
{
    // The join on accounts ties the number to the organisation code given, so another
    // organisation's number is never found.
    QSqlQuery& q = store.exec(QStringLiteral("SELECT i.upload_token_hash FROM issued_codes i JOIN accounts a ON "
                                             "a.id = i.account_id WHERE i.full_code = ? AND a.code = ? "
                                             "AND i.saved_at IS NULL AND i.issued_at >= ?"),
                              {fullCode, orgCode, pendingCutoff()});
    if (!q.next())
        return std::nullopt;
    const QString stored = q.value(0).toString();
    q.finish();
    // The token is hashed and compared byte by byte through sameText.
    return !token.isEmpty() && sameText(identity::sha256Hex(token), stored);
}

// Retires a device's unsaved numbers: with the hash cleared no token can match, and issued_at at
// the epoch puts them before the pending cutoff, so uploads and token checks no longer find them
// and the next sweep removes them.
void retireIssuedOf(Store& store, qint64 accountId, const QString& device)
{
    // The epoch is formatted the same way as other stored times, so the comparison with the cutoff
    // holds.
    store.exec(QStringLiteral("UPDATE issued_codes SET upload_token_hash = NULL, issued_at = ? WHERE account_id = ? "
                              "AND device_code = ? AND saved_at IS NULL"),
               {serverclock::iso(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), qlonglong(accountId), device});
}

// Returns how many unsaved numbers past the cutoff it deleted: every one of accountId when it is
// nonzero, otherwise at most limit of the oldest across all accounts.
int dropExpiredIssued(Store& store, MediaStore& media, qint64 accountId, int limit)
{
    // On PostgreSQL the rows are locked as they are picked, and rows another
    // sweep holds are left to it: two sweeps never wait on each other.
    QString sql =
        QStringLiteral("SELECT i.full_code, i.seq_number, a.code, i.image_url FROM issued_codes i "
                       "JOIN accounts a ON a.id = i.account_id WHERE i.saved_at IS NULL AND i.issued_at < ? ");
    // The cutoff is always the first parameter; the account id follows only when one is given.
    QVariantList values{pendingCutoff()};
    // A given account takes every expired number it holds, and limit is then ignored.
    if (accountId != 0) {
        sql += QStringLiteral("AND i.account_id = ? ");
        values << qlonglong(accountId);
    } else {
        // Across accounts the oldest go first, limit at a time; limit is formatted into the text
        // rather than bound as a parameter.
        sql += QStringLiteral("ORDER BY i.issued_at LIMIT %1 ").arg(limit);
    }
    // SQLite gets no row lock clause; it takes the plain select.
    if (!store.isSqlite())
        sql += QStringLiteral("FOR UPDATE OF i SKIP LOCKED");
    struct Expired {
        QString fullCode;
        int seq;
        QString orgCode;
        bool hasImage;
    };
    // All candidates are read before deleting, so the deletes never run while the select is still
    // being stepped.
    std::vector<Expired> expired;
    QSqlQuery& q = store.exec(sql, values);
    while (q.next())
        expired.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(), !q.value(3).isNull()});
    q.finish();
    int dropped = 0;
    // Each delete repeats the saved_at IS NULL guard, so a number saved since the select is kept.
    for (const Expired& e : expired) {
        QSqlQuery& gone = store.exec(
            QStringLiteral("DELETE FROM issued_codes WHERE full_code = ? AND saved_at IS NULL"), {e.fullCode});
        // A row already gone, or saved in between, is skipped without counting and without
        // touching its picture.
        if (gone.numRowsAffected() <= 0)
            continue;
        ++dropped;
        // The picture is removed only for a row that had an image_url and was deleted here; its
        // name is rebuilt by imageName from org code and sequence.
        if (e.hasImage)
            media.remove(QStringLiteral("code-images"), imageName(e.orgCode, e.seq));
    }
    // Counts only rows this call actually deleted.
    return dropped;
}

} // namespace codes
