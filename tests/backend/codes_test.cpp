// "image_codes", "scan_code" and "wallet": the rights matrix over every
// caller kind, the credit arithmetic, the scan verdicts, and the binding of
// uploads and saves to issued codes.
#include "code_fixture.h"
#include "picture_bounds.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

namespace lumora_test_backend_codes_test {

namespace {

// Each test starts with two organisations, a and b, funded with a large gift so that charges never
// run short unless a test sets its own gift.
class Codes : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        // Stops setting up if the base fixture skipped this database driver or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Set before createOrg, since the gift only applies to organisations created after it.
        setGift(1000, 100000);
        a = createOrg(QStringLiteral("Alpha Codes"), QStringLiteral("alpha-creator"), QStringLiteral("alpha-pw"));
        b = createOrg(QStringLiteral("Beta Codes"), QStringLiteral("beta-creator"), QStringLiteral("beta-pw"));
    }

    OrgSession a;
    OrgSession b;
};

// One caller identity for the rights matrix: the device code it sends and, for owner kinds, a
// session token.
struct Kind {
    const char* name;
    QString device;
    QString token;
};

// One request type in the matrix. extra is evaluated again for each caller kind, so rows that need
// a fresh code get one every time.
struct Row {
    const char* function;
    const char* action; // "" for scan_code
    std::function<Json()> extra;
    // Indexed in the same order as the kinds vector, eight entries.
    std::vector<std::string> expected; // one per kind
    bool tokenless = false; // the form never carries a token
};

// Scan replies carry their result in "result"; other replies are reduced to a word by verdict().
std::string outcome(const Json& reply)
{
    if (reply.contains("result"))
        return reply["result"].get<std::string>();
    return verdict(reply);
}

TEST_P(Codes, RightsMatrixOfCodesScansAndWallet)
{
    addMember(a, QStringLiteral("dev-read"), QStringLiteral("read"));
    addMember(a, QStringLiteral("dev-create"), QStringLiteral("create"));
    addMember(a, QStringLiteral("dev-both"), QStringLiteral("both"));
    addMember(b, QStringLiteral("beta-member"), QStringLiteral("both"));
    // An owner signed in on a device that is not a member of the organisation.
    const Json laptop = signIn(a.code, QStringLiteral("owner-laptop"), QStringLiteral("alpha-pw"));
    ASSERT_EQ(laptop.value("step", ""), "admin_login") << laptop.dump();
    const QString laptopToken = qstr(laptop["session_token"].get<std::string>());

    // Eight kinds, from no relation to the organisation, through each member right, to the owner
    // with a session on a member or non-member device, and a member of organisation b.
    const std::vector<Kind> kinds{
        {"none", QStringLiteral("stranger"), {}},
        {"read", QStringLiteral("dev-read"), {}},
        {"create", QStringLiteral("dev-create"), {}},
        {"both", QStringLiteral("dev-both"), {}},
        {"admin member", a.device, {}},
        {"owner", a.device, a.token},
        {"owner on a non-member device", QStringLiteral("owner-laptop"), laptopToken},
        {"other organisation's member", QStringLiteral("beta-member"), {}},
    };
    using V = std::vector<std::string>;
    // Columns follow kinds: none, read, create, both, admin member, owner, owner on a non-member
    // device, other organisation's member.
    const V creator{"forbidden", "forbidden", "success", "success", "success", "success", "success", "forbidden"};
    const V memberPlus{"forbidden", "success", "success", "success", "success", "success", "success", "forbidden"};
    // The organisation's own changes need the password's session: the admin
    // member's device code alone holds only its row's member rights.
    const V adminOnly{"forbidden", "forbidden", "forbidden", "forbidden",
                      "forbidden", "success",   "success",   "forbidden"};
    // A change to one code: the administrator's session, or the device that
    // created it (these codes are the creator's device's own).
    const V codeChange{"forbidden", "forbidden", "forbidden", "forbidden",
                       "success",   "success",   "success",   "forbidden"};
    // A row where every caller succeeds, e.g. the contact settings and scans of a public tracked
    // code.
    const V anyone(8, "success");
    // Copies a row and replaces each "success" with the given word, e.g. the request_purchase row
    // expects "direct_request_disabled" wherever memberPlus expects success.
    const auto as = [](V row, const char* word) {
        for (std::string& w : row) {
            if (w == "success")
                w = word;
        }
        return row;
    };

    // Codes made once by a's owner and shared by all kinds; pastDue already carries a past expiry
    // so that expire_code can succeed on it.
    const QString listed = makeCode(a);
    const QString pastDue = makeCode(a, Json{{"expires_at", "2020-01-01T00:00:00.000Z"}, {"max_total_scans", 5}});
    const QString tracked = makeCode(a);
    const QString privateCode = makeCode(a, Json{{"visibility", "private_org"}});
    // Incremented on each update_code call, so every label differs and each call is a real edit.
    int n = 0;
    // The same action may appear twice, once with a token and once tokenless, e.g. get_balance.
    const std::vector<Row> rows{
        {"image_codes", "next_code", [] { return Json::object(); }, creator},
        {"image_codes", "save", [&] { return saveBody(issue(a)); }, creator},
        {"image_codes", "list_org_codes", [] { return Json::object(); }, memberPlus},
        {"image_codes", "list_scans",
         [&] {
             return Json{{"full_code", utf8(listed)}};
         },
         memberPlus},
        {"image_codes", "expire_code",
         [&] {
             return Json{{"full_code", utf8(pastDue)}};
         },
         memberPlus},
        {"image_codes", "delete_code",
         [&] {
             // A fresh code for each kind, so each delete acts on a code that still exists.
             return Json{{"full_code", utf8(makeCode(a))}};
         },
         codeChange},
        {"image_codes", "toggle_status",
         [&] {
             return Json{{"full_code", utf8(listed)}};
         },
         adminOnly},
        {"image_codes", "update_code",
         [&] {
             // Labels run "label 1", "label 2", …, so an edit is never a no-change edit.
             return Json{{"full_code", utf8(listed)}, {"label", utf8(QStringLiteral("label %1").arg(++n))}};
         },
         adminOnly},
        {"wallet", "get_balance", [] { return Json::object(); }, memberPlus, true},
        {"wallet", "get_balance", [] { return Json::object(); }, memberPlus},
        {"wallet", "get_transactions",
         [] {
             return Json{{"limit", 100}, {"offset", 0}};
         },
         memberPlus},
        {"wallet", "get_stats", [] { return Json::object(); }, memberPlus},
        {"wallet", "get_pending_request", [] { return Json::object(); }, memberPlus, true},
        {"wallet", "create_balance_request",
         [] {
             return Json{{"lang", "en"}, {"qr_amount", 1}, {"scan_amount", 0}};
         },
         memberPlus, true},
        {"wallet", "request_purchase",
         [] {
             return Json{{"qr_amount", 1}};
         },
         as(memberPlus, "direct_request_disabled"), true},
        {"wallet", "get_contact_settings", [] { return Json::object(); }, anyone, true},
        {"scan_code", "",
         [&] {
             return Json{{"full_code", utf8(tracked)}};
         },
         anyone, true},
        {"scan_code", "",
         [&] {
             return Json{{"full_code", utf8(privateCode)}};
         },
         as(memberPlus, "success"), true},
    };

    // Calls every row as every kind against organisation a and compares the single-word outcome.
    for (const Row& row : rows) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Kind& kind = kinds[k];
            Json body = Json::object();
            const bool scanning = std::string(row.function) == "scan_code";
            // scan_code takes no action key.
            if (!scanning)
                body["action"] = row.action;
            body["org_code"] = utf8(a.code);
            body["device_code"] = utf8(kind.device);
            // Tokenless rows send no token even for the owner kinds, so those callers are judged
            // by their device code alone.
            if (!kind.token.isEmpty() && !row.tokenless)
                body["session_token"] = utf8(kind.token);
            const Json extra = row.extra();
            for (auto& [key, value] : extra.items())
                body[key] = value;
            // A number is saved by the device it was issued to, as the app
            // issues and saves on one device: the rights alone decide here.
            if (std::string(row.action) == "save")
                m_server->store().exec(QStringLiteral("UPDATE issued_codes SET device_code = ? WHERE full_code = ?"),
                                       {kind.device, qstr(extra.value("code", ""))});
            // A refused scan answers "not_member", not "forbidden", so the expectation is
            // translated for scan rows.
            std::string expected = row.expected[k];
            if (scanning && expected == "forbidden")
                expected = "not_member";
            const Json reply = call(qstr(row.function), body);
            EXPECT_EQ(outcome(reply), expected)
                << row.function << " " << row.action << " as " << kind.name << ": " << reply.dump();
        }
    }
}

// Walks one organisation through saves, edits, scans, limit changes, expiry and deletes, checking
// both balances after each step. Starting from 10 QR and 100 scans, a save costs 1 QR plus its
// scan limit, a limit change moves the difference, and expiry or deletion returns the unused
// scans.
TEST_P(Codes, CreditArithmetic)
{
    // A small gift so that the balances in each step are easy to follow and the wallet can be
    // exhausted later.
    setGift(10, 100);
    const OrgSession org = createOrg(QStringLiteral("Credits"), QStringLiteral("credits-owner"));
    const auto update = [&](const QString& code, Json changes) {
        changes["full_code"] = utf8(code);
        return codes("update_code", org, std::move(changes));
    };

    struct Step {
        const char* what;
        std::function<Json()> run;
        std::string expected;
        WalletFigures after;
    };
    QString unlimited;
    QString limited;
    QString deleted;
    const std::vector<Step> steps{
        {"save without a limit",
         [&] {
             // Sets the outer variable while building a reply that verdict() reads as success when
             // a code came back.
             return Json{{"success", !(unlimited = makeCode(org)).isEmpty()}};
         },
         "success",
         {9, 100}},
        {"save with a limit of 30",
         [&] {
             return Json{{"success", !(limited = makeCode(org, Json{{"max_total_scans", 30}})).isEmpty()}};
         },
         "success",
         {8, 70}},
        {"first edit is free",
         [&] {
             return update(limited, Json{{"label", "one"}});
         },
         "success",
         {8, 70}},
        {"second edit costs 1 QR",
         [&] {
             return update(limited, Json{{"label", "two"}});
         },
         "success",
         {7, 70}},
        {"an edit that changes nothing is free",
         [&] {
             return update(limited, Json{{"label", "two"}});
         },
         "success",
         {7, 70}},
        {"limit raised 30 -> 50 reserves 20",
         [&] {
             // 1 QR for the paid edit and 20 more scans reserved: 7 − 1 = 6 QR, 70 − 20 = 50
             // scans.
             return update(limited, Json{{"max_total_scans", 50}});
         },
         "success",
         {6, 50}},
        {"a scan of a limited code leaves the wallet",
         [&] { return scan(limited, QStringLiteral("scanner-1")); },
         "success",
         {6, 50}},
        {"a scan of an unlimited code takes one scan",
         [&] { return scan(unlimited, QStringLiteral("scanner-1")); },
         "success",
         {6, 49}},
        {"limit lowered 50 -> 20 releases 30",
         [&] {
             // 1 QR for the edit and 30 scans back: 6 − 1 = 5 QR, 49 + 30 = 79 scans.
             return update(limited, Json{{"max_total_scans", 20}});
         },
         "success",
         {5, 79}},
        {"limit 0 is refused",
         [&] {
             return update(limited, Json{{"max_total_scans", 0}});
         },
         "invalid_limit",
         {5, 79}},
        {"a limit under the scan count is refused",
         [&] {
             // The limited code now has two scans, from scanner-1 and scanner-2, so a limit of 1
             // is under its count.
             scan(limited, QStringLiteral("scanner-2"));
             return update(limited, Json{{"max_total_scans", 1}});
         },
         "below_scan_count",
         {5, 79}},
        {"not expired before its date",
         [&] {
             return codes("expire_code", org, Json{{"full_code", utf8(limited)}});
         },
         "not_expired",
         {5, 79}},
        {"a past date is accepted (paid edit)",
         [&] {
             // Paid because this is not the code's first edit: 5 − 1 = 4 QR.
             return update(limited, Json{{"expires_at", "2021-06-01T00:00:00.000Z"}});
         },
         "success",
         {4, 79}},
        {"expiry refunds the 18 scans left",
         [&] {
             // Limit 20 minus the 2 scans taken leaves 18: 79 + 18 = 97.
             return codes("expire_code", org, Json{{"full_code", utf8(limited)}});
         },
         "success",
         {4, 97}},
        {"unlimited code given a limit of 10 reserves 10 - 1 scanned (its first edit)",
         [&] {
             // The unlimited code's first edit, so no QR. Its one past scan counts against the new
             // limit: 10 − 1 = 9 reserved, 97 − 9 = 88.
             return update(unlimited, Json{{"max_total_scans", 10}});
         },
         "success",
         {4, 88}},
        {"delete refunds the 9 left",
         [&] {
             return codes("delete_code", org, Json{{"full_code", utf8(unlimited)}});
         },
         "success",
         {4, 97}},
        {"delete again succeeds and refunds nothing",
         [&] {
             return codes("delete_code", org, Json{{"full_code", utf8(unlimited)}});
         },
         "success",
         {4, 97}},
        {"save with more scans than the wallet holds",
         [&] {
             // 98 scans asked with 97 held; the number issued here is kept in deleted for the next
             // step.
             return codes("save", org, saveBody(deleted = issue(org), Json{{"max_total_scans", 98}}));
         },
         "insufficient_scan_balance",
         {4, 97}},
        {"the refused code saves later (nothing was marked)",
         [&] {
             // 97 scans is exactly the balance, leaving 3 QR and 0 scans.
             return codes("save", org, saveBody(deleted, Json{{"max_total_scans", 97}}));
         },
         "success",
         {3, 0}},
        {"delete refunds all 97",
         [&] {
             return codes("delete_code", org, Json{{"full_code", utf8(deleted)}});
         },
         "success",
         {3, 97}},
        {"negative limit refused at save",
         [&] {
             return codes("save", org, saveBody(issue(org), Json{{"max_total_scans", -3}}));
         },
         "invalid_limit",
         {3, 97}},
    };
    for (const Step& step : steps) {
        const Json reply = step.run();
        // Scan replies are turned into a success flag so that one comparison serves both reply
        // shapes.
        EXPECT_EQ(verdict(reply.contains("result") ? Json{{"success", reply["result"] == "success"}} : reply),
                  step.expected)
            << step.what << ": " << reply.dump();
        EXPECT_EQ(wallet(org), step.after) << step.what;
    }
    // Only the expiry refunded scans. Only the two deletes that removed a code gave a qr_deleted
    // notice; the repeated delete gave none.
    EXPECT_EQ(notices(org, QStringLiteral("scan_refund")), 1);
    EXPECT_EQ(notices(org, QStringLiteral("qr_deleted")), 2);

    // Every wallet change is one transaction row, and they add up to the wallet.
    QSqlQuery& q = m_server->store().exec(
        QStringLiteral("SELECT type, qr_delta, scan_delta, COALESCE(reason, '') FROM wallet_transactions "
                       "WHERE account_id = ?"),
        {org.id.toLongLong()});
    // A multiset, because identical rows such as the paid edit fees occur more than once and their
    // order is not checked.
    std::multiset<std::string> rows;
    qint64 qr = 0, scans = 0;
    while (q.next()) {
        rows.insert(QStringLiteral("%1 %2 %3 %4")
                        .arg(q.value(0).toString())
                        .arg(q.value(1).toInt())
                        .arg(q.value(2).toInt())
                        .arg(q.value(3).toString())
                        .toStdString());
        qr += q.value(1).toLongLong();
        scans += q.value(2).toLongLong();
    }
    // One row per wallet change; the no-change edit, the refused steps and the repeated delete add
    // none. QR deltas sum to 10 − 7 = 3, scan deltas to 97.
    const std::multiset<std::string> expected{
        "bonus 10 100 ",
        "consume -1 0 tx_reason_create",
        "consume -1 -30 tx_reason_create",
        "edit_fee 0 0 tx_reason_edit_free",
        "edit_fee -1 0 tx_reason_edit",
        "edit_fee -1 0 tx_reason_edit",
        "edit_scan_adjust 0 -20 tx_reason_edit",
        "consume 0 -1 ",
        "edit_fee -1 0 tx_reason_edit",
        "edit_scan_adjust 0 30 tx_reason_edit",
        "edit_fee -1 0 tx_reason_edit",
        "refund 0 18 tx_reason_expire",
        "edit_fee 0 0 tx_reason_edit_free",
        "edit_scan_adjust 0 -9 tx_reason_edit",
        "refund 0 9 tx_reason_delete",
        "consume -1 -97 tx_reason_create",
        "refund 0 97 tx_reason_delete",
    };
    EXPECT_EQ(rows, expected);
    // The ledger's totals must equal the wallet, i.e. no balance change happened without a
    // transaction row.
    EXPECT_EQ((WalletFigures{qr, scans}), wallet(org));

    // The scan's charge names the scanning device and the code, no member.
    QSqlQuery& charge = m_server->store().exec(
        QStringLiteral("SELECT device_code, full_code, member_name, reason_params FROM wallet_transactions "
                       "WHERE account_id = ? AND type = 'consume' AND scan_delta = -1"),
        {org.id.toLongLong()});
    ASSERT_TRUE(charge.next());
    EXPECT_EQ(charge.value(0).toString(), QStringLiteral("scanner-1"));
    EXPECT_EQ(charge.value(1).toString(), unlimited);
    EXPECT_TRUE(charge.value(2).isNull());
    EXPECT_TRUE(charge.value(3).isNull());
    charge.finish();
}

TEST_P(Codes, EmptyWalletDisablesUnlimitedCodesAndRefusesCharges)
{
    // One QR for one save and no scans, so the code is unlimited with nothing to draw from.
    setGift(1, 0);
    const OrgSession org = createOrg(QStringLiteral("Empty"), QStringLiteral("empty-owner"));
    const QString code = makeCode(org);
    EXPECT_EQ(wallet(org), (WalletFigures{0, 0}));
    // An unlimited code's scans need a scan balance; with none, the scan answers "disabled".
    EXPECT_EQ(scan(code, QStringLiteral("someone")).value("result", ""), "disabled");
    EXPECT_EQ(codes("next_code", org).value("message", ""), "insufficient_qr_balance");
    // The first edit is free even with an empty wallet; the second, paid one is refused and leaves
    // the label "free".
    EXPECT_EQ(verdict(codes("update_code", org, Json{{"full_code", utf8(code)}, {"label", "free"}})), "success");
    EXPECT_EQ(verdict(codes("update_code", org, Json{{"full_code", utf8(code)}, {"label", "paid"}})),
              "insufficient_qr_balance");
    EXPECT_EQ(codeValue(code, QStringLiteral("label")).toString(), QStringLiteral("free"));
    EXPECT_EQ(wallet(org), (WalletFigures{0, 0}));
    // The save's QR charge crossed the low mark once; nothing charged scans.
    EXPECT_EQ(notices(org, QStringLiteral("wallet_low")), 1);
}

TEST_P(Codes, ExpiryDatesAreUtcAndExpireRefundsOnce)
{
    // A time without a zone is stored as UTC unchanged; one with an offset is converted, e.g.
    // 03:04:05+02:00 becomes 01:04:05Z.
    const QString noZone = makeCode(a, Json{{"expires_at", "2030-01-02T03:04:05.000"}});
    EXPECT_EQ(codeValue(noZone, QStringLiteral("expires_at")).toString(), QStringLiteral("2030-01-02T03:04:05.000Z"));
    const QString offset = makeCode(a, Json{{"expires_at", "2030-01-02T03:04:05+02:00"}});
    EXPECT_EQ(codeValue(offset, QStringLiteral("expires_at")).toString(), QStringLiteral("2030-01-02T01:04:05.000Z"));
    EXPECT_EQ(
        verdict(codes("update_code", a, Json{{"full_code", utf8(offset)}, {"expires_at", "2031-05-05T10:00:00"}})),
        "success");
    EXPECT_EQ(codeValue(offset, QStringLiteral("expires_at")).toString(), QStringLiteral("2031-05-05T10:00:00.000Z"));
    // An unparseable date fails the whole save.
    EXPECT_EQ(verdict(codes("save", a, saveBody(issue(a), Json{{"expires_at", "next tuesday"}}))), "invalid_request");

    const WalletFigures before = wallet(a);
    // Costs 1 QR and reserves 7 scans; expiry returns all 7 since none were used.
    const QString due = makeCode(a, Json{{"expires_at", "2020-01-01T00:00:00Z"}, {"max_total_scans", 7}});
    const Json first = codes("expire_code", a, Json{{"full_code", utf8(due)}});
    EXPECT_EQ(first.value("scans_refunded", -1), 7) << first.dump();
    // A second expire still succeeds but refunds nothing, so the refund happens once.
    const Json again = codes("expire_code", a, Json{{"full_code", utf8(due)}});
    EXPECT_EQ(again.value("success", false), true);
    EXPECT_EQ(again.value("scans_refunded", -1), 0);
    // Net effect of make plus expire: the save's 1 QR is spent and the scans are back where they
    // were.
    EXPECT_EQ(wallet(a), (WalletFigures{before.qr - 1, before.scans}));
    EXPECT_EQ(codeValue(due, QStringLiteral("status")).toString(), QStringLiteral("expired"));
    EXPECT_EQ(codeValue(due, QStringLiteral("scans_remaining")).toInt(), 0);
    EXPECT_EQ(notices(a, QStringLiteral("scan_refund")), 1);
    // Once expired, neither status toggles nor edits are accepted.
    EXPECT_EQ(verdict(codes("toggle_status", a, Json{{"full_code", utf8(due)}})), "code_expired");
    EXPECT_EQ(verdict(codes("update_code", a, Json{{"full_code", utf8(due)}, {"label", "x"}})), "code_expired");
}

// A PNG header declaring the given size, with valid chunk checksums and no pixels.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // Chunk checksum computed bit by bit over the chunk type and data, as PNG chunks require.
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // Four bytes, most significant first, e.g. 60000 gives 00 00 EA 60.
    const auto be = [](quint32 v) {
        QByteArray out(4, 0);
        for (int i = 0; i < 4; ++i)
            out[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return out;
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        // Each chunk is length, type, data, then the checksum of type plus data.
        return be(quint32(data.size())) + type + data + be(crc(type + data));
    };
    // The IHDR data: width and height followed by five fixed header bytes. No IDAT chunk follows,
    // so no pixel data exists.
    const QByteArray ihdr = be(width) + be(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", {});
}

TEST_P(Codes, UploadAndSaveAreBoundToIssuedUnsavedCodes)
{
    // Cover an issued unsaved number, a saved one, one of organisation b, and a number never
    // issued (99999).
    const QString issued = issue(a);
    const QString saved = makeCode(a);
    const QString otherIssued = issue(b);
    const QString unknown = a.code + QStringLiteral("-99999");
    QByteArray threeMb = png();
    // A valid PNG with 3 MiB of trailing bytes, large enough for the body cap to answer
    // "too_large" before the image check.
    threeMb.append(QByteArray(3 * 1024 * 1024, 'x'));
    // Over the 2 MB image bound, inside the upload's body cap.
    QByteArray overTwoMb = png();
    // Padded so the total is exactly 2 × 1024 × 1024 + 1 = 2097153 bytes, one byte over the image
    // bound.
    overTwoMb.append(QByteArray(2 * 1024 * 1024 + 1 - overTwoMb.size(), 'x'));

    struct Case {
        const char* what;
        QString code;
        QByteArray bytes;
        QString filename;
        std::string expected;
        std::optional<QString> token = std::nullopt; // the number's own unless given
    };
    const std::vector<Case> cases{
        {"unknown code", unknown, png(), {}, "unknown_code"},
        {"saved code", saved, png(), {}, "unknown_code", uploadToken(saved)},
        {"other organisation's code", otherIssued, png(), {}, "unknown_code", uploadToken(otherIssued)},
        {"not a PNG", issued, QByteArray("GIF89a not really an image"), {}, "invalid_image"},
        {"2 MB and a byte", issued, overTwoMb, {}, "invalid_image"},
        {"3 MB: the body passes the upload's cap", issued, threeMb, {}, "too_large"},
        {"60000 x 60000 declared", issued, pngHeader(60000, 60000), {}, "invalid_image"},
        {"wider than any picture the app uploads", issued, png(pictures::kMaxSide + 1, 4), {}, "invalid_image"},
        {"as wide as the bound", issued, png(pictures::kMaxSide, 4), {}, "success"},
        {"truncated PNG", issued, png().left(60), {}, "invalid_image"},
        {"a path as file name", issued, png(), QStringLiteral("../x.png"), "success"},
        {"a re-upload replaces", issued, png(32, 32), {}, "success"},
    };
    for (const Case& c : cases) {
        // Without a given name each upload is called "00001_smart.png"; the success check below
        // shows the stored name comes from the code's own number.
        const Json reply =
            upload(a, c.code, c.bytes, c.filename.isEmpty() ? QStringLiteral("00001_smart.png") : c.filename, c.token);
        EXPECT_EQ(verdict(reply), c.expected) << c.what << ": " << reply.dump();
        if (c.expected == "success") {
            const QString url = qstr(reply["url"].get<std::string>());
            // The public URL is built from the organisation code and the issued number, even for
            // the "../x.png" upload.
            EXPECT_EQ(url,
                      m_server->publicUrl() + QStringLiteral("/media/code-images/") + a.code + QLatin1Char('/')
                          + issued.section(QLatin1Char('-'), -1) + QStringLiteral("_smart.png"));
            const HttpResult image = getUrl(url);
            EXPECT_EQ(image.status, 200);
            EXPECT_EQ(image.contentType, "image/png");
        }
    }
    // Cases run in order, so the last success, the 32-pixel re-upload, must be the stored picture.
    EXPECT_EQ(QImage::fromData(getUrl(m_server->publicUrl() + QStringLiteral("/media/code-images/") + a.code
                                      + QLatin1Char('/') + issued.section(QLatin1Char('-'), -1)
                                      + QStringLiteral("_smart.png"))
                                   .body)
                  .width(),
              32);
    // Nothing was written outside the organisation's image folder.
    QDirIterator files(mediaDir(), QDir::Files, QDirIterator::Subdirectories);
    // Walks every file under the media folder to check the "../x.png" name created nothing of that
    // name.
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(path.endsWith(QLatin1String("/x.png"))) << path.toStdString();
    }

    // Save: the server's URL is stored, never the client's; a code saves once.
    ASSERT_EQ(verdict(codes("save", a, saveBody(issued))), "success");
    // A second save of the same number finds no unsaved issued number and answers "unknown_code".
    EXPECT_EQ(verdict(codes("save", a, saveBody(issued))), "unknown_code");
    EXPECT_EQ(verdict(codes("save", a, saveBody(unknown))), "unknown_code");
    EXPECT_EQ(verdict(codes("save", a, saveBody(otherIssued))), "unknown_code");
    EXPECT_EQ(verdict(codes("save", a, saveBody(issue(a), Json{{"visibility", "everyone"}}))), "invalid_request");
    const QString bare = issue(a);
    // Saved without upload, so the code has no image; its data object carries a number.
    ASSERT_EQ(verdict(codes("save", a, saveBody(bare, Json{{"label", "Bare"}, {"data", {{"n", 5}}}}))), "success");

    const Json list = codes("list_org_codes", a);
    ASSERT_EQ(list.value("success", false), true);
    std::map<std::string, Json> byCode;
    for (const Json& row : list["codes"]) {
        // Each listed code has 22 fields.
        EXPECT_EQ(row.size(), 22u) << row.dump();
        byCode[row["full_code"].get<std::string>()] = row;
    }
    const Json& withImage = byCode[utf8(issued)];
    EXPECT_TRUE(qstr(withImage["image_url"].get<std::string>()).startsWith(m_server->publicUrl()));
    EXPECT_EQ(withImage["creator_device_code"], utf8(a.device));
    EXPECT_EQ(withImage["is_first_edit"], true);
    EXPECT_EQ(withImage["status"], "active");
    EXPECT_TRUE(withImage["scan_count"].is_number_integer());
    const Json& plain = byCode[utf8(bare)];
    EXPECT_TRUE(plain["image_url"].is_null());
    EXPECT_EQ(plain["label"], "Bare");
    // The numeric 5 is listed back as the string "5".
    EXPECT_EQ(plain["data"]["n"], "5");

    // Newest first; codes made within the same millisecond by id, highest first.
    const auto listedOrder = [&] {
        std::vector<std::string> order;
        const Json reply = codes("list_org_codes", a);
        for (const Json& row : reply["codes"])
            order.push_back(row["full_code"].get<std::string>());
        return order;
    };
    const auto setCreated = [&](const QString& code, const char* at) {
        m_server->store().exec(QStringLiteral("UPDATE image_codes SET created_at = ? WHERE full_code = ?"),
                               {QString::fromLatin1(at), code});
    };
    // Forced timestamps put issued first and bare last in the newest-first list.
    setCreated(issued, "2031-01-01T00:00:00.000Z");
    setCreated(bare, "2020-01-01T00:00:00.000Z");
    std::vector<std::string> order = listedOrder();
    ASSERT_EQ(order.size(), byCode.size());
    EXPECT_EQ(order.front(), utf8(issued));
    EXPECT_EQ(order.back(), utf8(bare));
    setCreated(bare, "2031-01-01T00:00:00.000Z");
    // Both codes now share a timestamp, so the list order must follow the ids, which the listing
    // gives as strings.
    const bool issuedFirst =
        std::stoll(withImage["id"].get<std::string>()) > std::stoll(plain["id"].get<std::string>());
    order = listedOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], utf8(issuedFirst ? issued : bare));
    EXPECT_EQ(order[1], utf8(issuedFirst ? bare : issued));

    // Deleting a code removes its image file and index row.
    ASSERT_EQ(verdict(codes("delete_code", a, Json{{"full_code", utf8(issued)}})), "success");
    // The URL captured before the delete no longer serves the image.
    EXPECT_EQ(getUrl(qstr(withImage["image_url"].get<std::string>())).status, 404);
}

TEST_P(Codes, NextCodeNumbersPendingLimitAndCleanUp)
{
    // Twenty unsaved numbers reach the pending limit; the 21st request is refused.
    for (int i = 0; i < 20; ++i)
        issue(a);
    EXPECT_EQ(codes("next_code", a).value("message", ""), "too_many_pending");
    const qint64 seqBefore =
        countRows(QStringLiteral("SELECT next_seq FROM accounts WHERE id = ?"), {a.id.toLongLong()});
    EXPECT_EQ(seqBefore, 21); // the refused request took no number
    // Advances the server clock just past an hour, after which the pending numbers have expired.
    serverclock::advance(3601 * 1000);
    const QString fresh = issue(a);
    // Numbering continues at 21 although the 20 earlier numbers were swept, so a number is never
    // reused.
    EXPECT_EQ(fresh, a.code + QStringLiteral("-00021"));
    // The sweep left only the fresh number in issued_codes.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE account_id = ?"), {a.id.toLongLong()}),
              1);

    // Jumps the sequence to its last five-digit value to test the end of the number space.
    m_server->store().exec(QStringLiteral("UPDATE accounts SET next_seq = 99999 WHERE id = ?"), {a.id.toLongLong()});
    EXPECT_EQ(issue(a), a.code + QStringLiteral("-99999"));
    EXPECT_EQ(codes("next_code", a).value("message", ""), "code_space_exhausted");
}

TEST_P(Codes, OnlyTheIssuerOfANumberUploadsItsPicture)
{
    const QString issued = issue(a);
    const QString sibling = issue(a);
    const QString theirs = issue(b);
    // The issuer's 32-pixel picture; each stranger below tries to replace it with a 64-pixel one.
    ASSERT_EQ(verdict(upload(a, issued, png(32, 32))), "success");
    // The token is kept only as its hash.
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE full_code = ? AND upload_token_hash = ?"),
                  {issued,
                   QString::fromLatin1(
                       QCryptographicHash::hash(uploadToken(issued).toUtf8(), QCryptographicHash::Sha256).toHex())}),
        1);

    // A stranger knows the organisation code (printed in every tracked code)
    // and guesses the number; an operator without rights knows no more here.
    struct Case {
        const char* what;
        QString token;
    };
    // Every token except the issuer's own answers "forbidden", including the stored hash itself.
    const std::vector<Case> strangers{
        {"no token, as the form used to be", {}},
        {"a made-up token", QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")},
        {"the token of another number of the organisation", uploadToken(sibling)},
        {"another organisation's token", uploadToken(theirs)},
        {"the token's hash",
         QString::fromLatin1(
             QCryptographicHash::hash(uploadToken(issued).toUtf8(), QCryptographicHash::Sha256).toHex())},
    };
    for (const Case& c : strangers)
        EXPECT_EQ(verdict(upload(a, issued, png(64, 64), {}, c.token)), "forbidden") << c.what;

    // The issuer's picture stays, and is what the saved code shows.
    ASSERT_EQ(verdict(codes("save", a, saveBody(issued))), "success");
    const QString url = codeValue(issued, QStringLiteral("image_url")).toString();
    ASSERT_FALSE(url.isEmpty());
    // Still 32 pixels wide, so none of the refused uploads replaced the picture.
    EXPECT_EQ(QImage::fromData(getUrl(url).body).width(), 32);
    // A saved number takes no upload, not even with its token.
    EXPECT_EQ(verdict(upload(a, issued, png(64, 64))), "unknown_code");
    // The refused upload after saving also left the picture unchanged.
    EXPECT_EQ(QImage::fromData(getUrl(url).body).width(), 32);
}

TEST_P(Codes, PicturesOfNumbersThatExpireUnsavedGoWithThem)
{
    const QString saved = makeCode(a);
    const QString first = issue(a);
    const QString second = issue(a);
    const QString theirs = issue(b);
    // Four code images in total: the saved code's plus three unsaved numbers across both
    // organisations.
    for (const auto& [org, code] : std::vector<std::pair<OrgSession, QString>>{{a, first}, {a, second}, {b, theirs}})
        ASSERT_EQ(verdict(upload(org, code, png())), "success");
    const auto file = [&](const QString& code) {
        return mediaDir() + QStringLiteral("/code-images/") + code.section(QLatin1Char('-'), 0, 0) + QLatin1Char('/')
            + code.section(QLatin1Char('-'), -1) + QStringLiteral("_smart.png");
    };
    const auto codeImages = [&] {
        return countRows(QStringLiteral("SELECT COUNT(*) FROM media WHERE bucket = 'code-images'"));
    };
    ASSERT_EQ(codeImages(), 4);

    // Pushes all three unsaved numbers past the one-hour mark.
    serverclock::advance(3601 * 1000);
    // An expired number takes no picture any more.
    EXPECT_EQ(verdict(upload(a, first, png())), "unknown_code");
    // The next number sweeps the organisation's expired numbers with their
    // pictures, and a few of other organisations' along.
    issue(a);
    // Counts over all accounts, so b's expired number must have been swept too.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE saved_at IS NULL AND issued_at < ?"),
                        {serverclock::isoIn(-3600)}),
              0);
    // Only the saved code's image remains indexed.
    EXPECT_EQ(codeImages(), 1);
    for (const QString& code : {first, second, theirs})
        EXPECT_FALSE(QFile::exists(file(code))) << code.toStdString();
    // The saved code keeps its picture.
    EXPECT_TRUE(QFile::exists(file(saved)));
    EXPECT_EQ(getUrl(codeValue(saved, QStringLiteral("image_url")).toString()).status, 200);
}

// Every action on a code id answers "not_found" for a code the caller's
// organisation does not hold, and changes nothing: deleting one used to
// answer success.
TEST_P(Codes, ActionsOnACodeOutsideTheCallersOrganisationAreNotFound)
{
    const QString theirs = makeCode(b);
    const QString ours = makeCode(a);
    // Covers another organisation's code, a malformed code and an empty one.
    for (const QString& code : {theirs, QStringLiteral("not-a-code"), QString()}) {
        for (const char* action : {"delete_code", "toggle_status", "update_code", "expire_code", "list_scans"}) {
            SCOPED_TRACE(std::string(action) + " " + code.toStdString());
            // The label is sent with every action but only matters to update_code.
            EXPECT_EQ(verdict(codes(action, a, Json{{"full_code", utf8(code)}, {"label", "taken"}})), "not_found");
        }
    }
    // b's code keeps its status and empty label after all of a's attempts.
    EXPECT_EQ(codeValue(theirs, QStringLiteral("status")).toString(), QStringLiteral("active"));
    EXPECT_TRUE(codeValue(theirs, QStringLiteral("label")).isNull());
    // The caller's own code is deleted, and deleting it again is no error.
    EXPECT_EQ(verdict(codes("delete_code", a, Json{{"full_code", utf8(ours)}})), "success");
    EXPECT_EQ(verdict(codes("delete_code", a, Json{{"full_code", utf8(ours)}})), "success");
    // The delete removed the row; codeValue returns an invalid QVariant when no row exists.
    EXPECT_FALSE(codeValue(ours, QStringLiteral("id")).isValid());
    EXPECT_TRUE(codeValue(theirs, QStringLiteral("id")).isValid());
}

// Runs every test once with SQLite and once with PostgreSQL, named by dbKindName.
INSTANTIATE_TEST_SUITE_P(Drivers, Codes, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_backend_codes_test
