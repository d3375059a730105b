// "scan_code" verdicts in their order with the scan log and notices, the
// browser resolver by plain GET, and many saves and scans fired at once
// (SQLite: one process; PostgreSQL: two processes on one database).
#include "code_fixture.h"
#include "identity.h"

#include <QNetworkReply>
#include <QProcess>

namespace lumora_test_backend_scans_test {

namespace {

// Fixture for the scan tests. Each test gets a gift of 1000 and 1000 (the figures the wallet
// checks start from), one organisation, and one member with device code "member-1", so scans sent
// from that device count as a member's.
class Scans : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        // If the base setup skipped the test or failed fatally, there is nothing to create the
        // organisation on, so setup stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        setGift(1000, 1000);
        org = createOrg(QStringLiteral("Scan Org"), QStringLiteral("scan-owner"), QStringLiteral("scan-pw"));
        addMember(org, QStringLiteral("member-1"), QStringLiteral("read"), QStringLiteral("Member One"));
    }

    // Returns the scan log of one code through list_scans. The filter, when given ("members" or
    // "non_members" below), is sent as it is.
    Json scanLog(const QString& code, const char* filter = nullptr)
    {
        Json extra{{"full_code", utf8(code)}};
        if (filter)
            extra["filter"] = filter;
        return codes("list_scans", org, extra)["scans"];
    }

    // Sorted, so comparisons ignore the log's newest-first order and check only how many rows
    // carry each word.
    std::vector<std::string> results(const Json& log)
    {
        std::vector<std::string> out;
        for (const Json& row : log)
            out.push_back(row["result"].get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Unpadded base64url of the code's UTF-8 bytes, the token form both resolver routes below are
    // given.
    static QString token(const QString& fullCode)
    {
        return QString::fromLatin1(
            fullCode.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    struct Page {
        int status = 0;
        QByteArray location;
        QByteArray contentType;
        QString body;
    };
    // A GET as a browser sends it: no key, a user agent, nothing else.
    Page browse(const QString& pathAndQuery)
    {
        const QByteArray response =
            raw("GET " + pathAndQuery.toUtf8()
                + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                  "Chrome/120.0 Safari/537.36\r\nAccept: text/html\r\nConnection: close\r\n\r\n");
        const HttpResult parsed = parseRaw(response);
        Page page{parsed.status, {}, parsed.contentType, QString::fromUtf8(parsed.body)};
        // The location is taken from the header block only, before the first blank line. Splitting
        // on '\n' leaves a trailing '\r' that trimmed() removes, and mid(9) skips the nine
        // characters of "location:" whatever their case.
        for (const QByteArray& line : response.left(response.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith("location:"))
                page.location = line.mid(9).trimmed();
        }
        return page;
    }

    // Posts without waiting; the caller waits for all replies.
    static QNetworkReply* fire(QNetworkAccessManager& nam, quint16 port, const QString& function, const Json& body)
    {
        // The anon key goes both in apikey and as the bearer token. The reply is returned
        // unfinished; nam has to stay alive until it is read.
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/%2").arg(port).arg(function)));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("apikey", kAnonKey);
        request.setRawHeader("Authorization", QByteArray("Bearer ") + kAnonKey);
        return nam.post(request, dumpJson(body));
    }

    // Filled by SetUp; its code, id, device and token are used to build requests and queries.
    OrgSession org;
};

// Scan replies carry "result"; other replies are reduced to a word by verdict, so one tally can
// hold both kinds.
std::string outcomeWord(const Json& reply)
{
    if (reply.contains("result"))
        return reply["result"].get<std::string>();
    return verdict(reply);
}

// The cases run in order against shared state: counts, limits and refunds build on earlier cases,
// so reordering or removing one changes the later expectations.
TEST_P(Scans, VerdictsInOrderWithLogAndNotices)
{
    // Setting next_seq to 42 makes the next code number 42, printed with five digits as "-00042".
    m_server->store().exec(QStringLiteral("UPDATE accounts SET next_seq = 42 WHERE id = ?"), {org.id.toLongLong()});
    const QString tracked = makeCode(org, Json{{"label", "Tracked"}});
    ASSERT_EQ(tracked, org.code + QStringLiteral("-00042"));
    const QString privateCode =
        makeCode(org, Json{{"visibility", "private_org"}, {"data_type", "text"}, {"data", {{"text", "members only"}}}});
    // Taken before the due code is saved, so the final check sees both its reservation and its
    // refund.
    const WalletFigures beforeDue = wallet(org);
    // This code is saved already past its expiry but still active. It only becomes expired at its
    // first scan.
    const QString due = makeCode(org, Json{{"max_total_scans", 10}, {"expires_at", "2020-05-05T00:00:00Z"}});
    const QString paused = makeCode(org);
    ASSERT_EQ(codes("toggle_status", org, Json{{"full_code", utf8(paused)}}).value("new_status", ""), "paused");
    const QString limited = makeCode(org, Json{{"max_total_scans", 5}, {"notify_on_scan", true}});
    const QString perDevice = makeCode(org, Json{{"max_scans_per_device", 1}});

    struct Case {
        const char* what;
        QString code;
        QString device;
        std::string expected;
        // The default of -1 means the reply's scan_count is not checked, as for refusals.
        qint64 count = -1;
    };
    // A lower-case organisation code with four digits names the same tracked code; six digits do
    // not.
    const QString shortForm = org.code.toLower() + QStringLiteral("-0042");
    // The limited code allows 5 scans: the fourth is 80 % of 5 and warns, the fifth reaches the
    // limit, and later scans are refused whatever the device.
    const std::vector<Case> cases{
        {"four digits", shortForm, QStringLiteral("phone-1"), "success", 1},
        {"five digits: the same code", tracked, QStringLiteral("phone-2"), "success", 2},
        {"unknown number", org.code + QStringLiteral("-00999"), QStringLiteral("phone-1"), "not_found"},
        {"not a code", QStringLiteral("hello"), QStringLiteral("phone-1"), "not_found"},
        {"six digits", org.code + QStringLiteral("-000042"), QStringLiteral("phone-1"), "not_found"},
        {"private code by a non-member", privateCode, QStringLiteral("phone-1"), "not_member"},
        {"private code by a member", privateCode, QStringLiteral("member-1"), "success", 1},
        {"lazy expiry", due, QStringLiteral("phone-1"), "expired"},
        {"expired stays expired", due, QStringLiteral("phone-2"), "expired"},
        {"paused", paused, QStringLiteral("phone-1"), "paused"},
        {"limit 1/5", limited, QStringLiteral("phone-1"), "success", 1},
        {"limit 2/5", limited, QStringLiteral("phone-2"), "success", 2},
        {"limit 3/5", limited, QStringLiteral("member-1"), "success", 3},
        {"limit 4/5 warns", limited, QStringLiteral("phone-1"), "success", 4},
        {"limit 5/5 reached", limited, QStringLiteral("phone-3"), "success", 5},
        {"past the limit", limited, QStringLiteral("phone-4"), "limit_reached"},
        {"past the limit again", limited, QStringLiteral("phone-4"), "limit_reached"},
        {"one per device", perDevice, QStringLiteral("phone-1"), "success", 1},
        {"second from the same device", perDevice, QStringLiteral("phone-1"), "device_limit_reached"},
        {"another device", perDevice, QStringLiteral("phone-2"), "success", 2},
    };
    for (const Case& c : cases) {
        const Json reply = scan(c.code, c.device, org.code);
        EXPECT_EQ(reply.value("result", ""), c.expected) << c.what << ": " << reply.dump();
        if (c.count >= 0) {
            ASSERT_TRUE(reply["scan_count"].is_number_integer()) << reply.dump();
            EXPECT_EQ(reply["scan_count"].get<qint64>(), c.count) << c.what;
        }
    }
    // No organisation code is sent here. This third success on the tracked code, from phone-9,
    // returns the code's content, which is the data makeCode gives when none is passed.
    const Json ok = scan(tracked, QStringLiteral("phone-9"));
    EXPECT_EQ(ok["data_type"], "url");
    EXPECT_EQ(ok["data"]["url"], "https://example.org/a");
    EXPECT_EQ(ok["label"], "Tracked");
    EXPECT_EQ(ok["visibility"], "public_tracked");

    // Lazy expiry returned the 10 reserved scans once.
    // Reserved: 10 (due, refunded again) + 5 (limited); paid per scan: 3 tracked,
    // 1 private, 2 per-device (all three unlimited).
    EXPECT_EQ(wallet(org).scans, beforeDue.scans - 10 - 5 - 3 - 1 - 2 + 10);
    // The expiry is stored on the code, not only reported in the reply.
    EXPECT_EQ(codeValue(due, QStringLiteral("status")).toString(), QStringLiteral("expired"));
    // Only one refund notice, although the due code was scanned twice: the second scan found it
    // already expired.
    EXPECT_EQ(notices(org, QStringLiteral("scan_refund")), 1);
    // Five qr_scanned notices, one per success of limited, the only code with notify_on_scan.
    EXPECT_EQ(notices(org, QStringLiteral("qr_scanned")), 5);
    EXPECT_EQ(notices(org, QStringLiteral("qr_limit_warning")), 1);
    EXPECT_EQ(notices(org, QStringLiteral("qr_limit_reached")), 1);

    // Refused attempts are logged with their word; unknown codes and
    // non-members are not.
    EXPECT_EQ(results(scanLog(due)), (std::vector<std::string>{"expired", "expired"}));
    // Both expired attempts at the due code are logged, but the non-member's attempt at the
    // private code is not; only the member's success is.
    EXPECT_EQ(results(scanLog(privateCode)), (std::vector<std::string>{"success"}));
    // Five successes and two refusals make seven rows.
    EXPECT_EQ(results(scanLog(limited)),
              (std::vector<std::string>{"limit_reached", "limit_reached", "success", "success", "success", "success",
                                        "success"}));
    const Json members = scanLog(limited, "members");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["member_name"], "Member One");
    EXPECT_EQ(members[0]["member_role"], "read");
    EXPECT_EQ(members[0]["is_org_member"], true);
    // phone-1 twice, phone-2, phone-3 and phone-4 twice: six rows not from a member.
    const Json others = scanLog(limited, "non_members");
    EXPECT_EQ(others.size(), 6u);
    const Json all = scanLog(limited);
    // Newest first; every row typed as the client reads it.
    EXPECT_EQ(all[0]["result"], "limit_reached");
    EXPECT_EQ(all[0]["method"], "camera");
    EXPECT_EQ(all[0]["os_name"], "Windows — Lumora");
    // A device's first attempt at a code is new, refused or counted; phone-1's
    // second success is not.
    std::vector<bool> newDevices;
    // Newest first: phone-4's second refusal (false), its first (true), phone-3 (true), phone-1's
    // second success (false), then member-1, phone-2 and phone-1's first (true).
    for (const Json& row : all)
        newDevices.push_back(row["is_new_device"].get<bool>());
    EXPECT_EQ(newDevices, (std::vector<bool>{false, true, true, false, true, true, true}));
    EXPECT_TRUE(all[0]["country"].is_null());
    EXPECT_TRUE(all[0]["scanned_at"].get<std::string>().ends_with("Z"));
    // Every device scanned with the same fingerprint.
    std::vector<std::string> same = all[0]["same_device_codes"].get<std::vector<std::string>>();
    // phone-4, whose attempts were all refused, is not in the list; phone-9 is, through its scan
    // of the tracked code. The masked codes are expected in this fixed order.
    std::vector<std::string> expected;
    for (const char* device : {"member-1", "phone-1", "phone-2", "phone-3", "phone-9"})
        expected.push_back(utf8(identity::maskDevice(QString::fromLatin1(device))));
    EXPECT_EQ(same, expected);
}

// Six devices scan, then every row gets the same timestamp. The list has to fall back to write
// order, with phone-6 first.
TEST_P(Scans, ScansWithinOneMillisecondListNewestFirst)
{
    const QString code = makeCode(org);
    const std::vector<QString> devices{QStringLiteral("phone-1"), QStringLiteral("phone-2"), QStringLiteral("phone-3"),
                                       QStringLiteral("phone-4"), QStringLiteral("phone-5"), QStringLiteral("phone-6")};
    for (const QString& device : devices)
        ASSERT_EQ(scan(code, device).value("result", ""), "success");
    // As if every scan had been written in the same millisecond.
    m_server->store().exec(QStringLiteral("UPDATE scan_logs SET scanned_at = '2030-01-01T00:00:00.000Z' WHERE "
                                          "image_code_id = (SELECT id FROM image_codes WHERE full_code = ?)"),
                           {code});
    std::vector<std::string> listed;
    for (const Json& row : scanLog(code))
        listed.push_back(row["device_code"].get<std::string>());
    std::vector<std::string> expected;
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        expected.push_back(utf8(identity::maskDevice(*it)));
    EXPECT_EQ(listed, expected);
}

// A scan and the notice it triggers succeed or fail together. If the notice insert fails, the
// count, the charge and the log row are all undone, and the reply is server_error.
TEST_P(Scans, ASuccessWhoseNoticeCannotBeWrittenIsNotCounted)
{
    const QString notifying = makeCode(org, Json{{"notify_on_scan", true}});
    const QString unlimited = makeCode(org);
    const QString limited = makeCode(org, Json{{"max_total_scans", 5}});
    // Three early scans leave limited at 3 of 5, so the next scan reaches 4 of 5, the 80 % mark,
    // and needs a notice.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(scan(limited, QStringLiteral("early-%1").arg(i)).value("result", ""), "success");
    Store& store = m_server->store();
    // Setting the balance to 5 puts the wallet at its low mark for the next paid scan. It is also
    // the figure checked after the refused scans.
    store.exec(QStringLiteral("UPDATE wallets SET scan_balance = 5 WHERE account_id = ?"), {org.id.toLongLong()});

    // Every notice is refused from here on.
    if (GetParam() == DbKind::Sqlite) {
        // The same refusal in each dialect: SQLite raises inside the trigger body, while
        // PostgreSQL needs a plpgsql function for its trigger.
        store.execDirect(QStringLiteral("CREATE TRIGGER refuse_notices BEFORE INSERT ON notifications "
                                        "BEGIN SELECT RAISE(ABORT, 'notices refused'); END"));
    } else {
        store.execDirect(QStringLiteral("CREATE FUNCTION refuse_notices() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$$ BEGIN RAISE EXCEPTION 'notices refused'; END $$"));
        store.execDirect(QStringLiteral("CREATE TRIGGER refuse_notices BEFORE INSERT ON notifications "
                                        "FOR EACH ROW EXECUTE FUNCTION refuse_notices()"));
    }
    // A notice of every scan, the wallet's low mark, the code's 80 % mark:
    // each scan fails whole, its count and charge with its notice.
    const struct {
        // These are references to the QStrings above, which outlive this array.
        const QString& code;
        qint64 count;
    } cases[] = {{notifying, 0}, {unlimited, 0}, {limited, 3}};
    for (const auto& c : cases) {
        const Json reply = scan(c.code, QStringLiteral("late-device"));
        EXPECT_EQ(reply.value("message", ""), "server_error") << c.code.toStdString() << reply.dump();
        // Counts are unchanged: 0 for the two fresh codes and 3 for limited.
        EXPECT_EQ(codeValue(c.code, QStringLiteral("scan_count")).toLongLong(), c.count) << c.code.toStdString();
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM scan_logs l JOIN image_codes c ON "
                                           "c.id = l.image_code_id WHERE c.full_code = ? AND l.device_code = ?"),
                            {c.code, QStringLiteral("late-device")}),
                  0)
            << c.code.toStdString();
    }
    // No charge was kept. Only notifying and unlimited pay per scan; limited draws on its
    // reservation.
    EXPECT_EQ(wallet(org).scans, 5);

    // Once notices can be written again, the same scans count.
    store.execDirect(QStringLiteral("DROP TRIGGER refuse_notices")
                     + (GetParam() == DbKind::Sqlite ? QString() : QStringLiteral(" ON notifications")));
    // With the trigger dropped (PostgreSQL's DROP TRIGGER needs "ON notifications", SQLite's takes
    // no table), the same three scans now succeed.
    for (const auto& c : cases)
        EXPECT_EQ(scan(c.code, QStringLiteral("late-device")).value("result", ""), "success") << c.code.toStdString();
    EXPECT_EQ(codeValue(limited, QStringLiteral("scan_count")).toLongLong(), 4);
    // 5 - 2: one scan each for notifying and unlimited, while limited's scan came from its
    // reservation.
    EXPECT_EQ(wallet(org).scans, 3);
}

// Plain browser GETs on /q/ and /functions/v1/r/. Web links redirect and count, other content is
// shown as escaped HTML, and refused codes get a page without being counted. Tokens that match no
// scannable code, private codes included, all get the same 404.
TEST_P(Scans, ResolverByPlainGet)
{
    // Uses makeCode's default data, the https URL the redirect below expects.
    const QString https = makeCode(org);
    const QString script = makeCode(org, Json{{"data", {{"url", "javascript:alert(document.cookie)"}}}});
    const QString text = makeCode(org,
                                  Json{{"data_type", "text"},
                                       {"data", {{"text", "<script>alert('x')</script> & \"q\""}}},
                                       {"label", "<b>Label</b>"}});
    const QString phone = makeCode(org, Json{{"data_type", "phone"}, {"data", {{"phone", "+15550100"}}}});
    const QString privateCode = makeCode(org, Json{{"visibility", "private_org"}});
    const QString paused = makeCode(org);
    codes("toggle_status", org, Json{{"full_code", utf8(paused)}});

    const Page redirect = browse(QStringLiteral("/q/?t=") + token(https));
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.location, "https://example.org/a");
    EXPECT_EQ(codeValue(https, QStringLiteral("scan_count")).toInt(), 1);
    const Json log = scanLog(https);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "link");
    EXPECT_EQ(log[0]["result"], "success");
    // A browser's device is made from its address and agent (the log
    // answers it masked, as every device but the caller's own).
    QSqlQuery& stored = m_server->store().exec(QStringLiteral("SELECT device_code FROM scan_logs"));
    // Read straight from the table because the log reply masks it. The query is unfiltered and
    // takes the first row.
    ASSERT_TRUE(stored.next());
    const QString browserDevice = stored.value(0).toString();
    // Finishes the query so its result set is released before the store is used again.
    stored.finish();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^web_[0-9a-f]{16}$")).match(browserDevice).hasMatch())
        << browserDevice.toStdString();
    EXPECT_EQ(log[0]["device_code"], utf8(identity::maskDevice(browserDevice)));
    EXPECT_EQ(log[0]["os_name"], "Windows — Chrome");

    // The link the program builds names the device; the other route counts the same way.
    const Page fromApp =
        browse(QStringLiteral("/functions/v1/r/") + token(https) + QStringLiteral("?s=lumora&d=app-dev"));
    // d= names the device, so the newest log row shows app-dev masked instead of a code made from
    // the browser.
    EXPECT_EQ(fromApp.status, 302);
    EXPECT_EQ(scanLog(https)[0]["device_code"], utf8(identity::maskDevice(QStringLiteral("app-dev"))));
    // The same token passed as t= on the r route also redirects; with the two scans before, that
    // makes three.
    EXPECT_EQ(browse(QStringLiteral("/functions/v1/r/?t=") + token(https)).status, 302);
    EXPECT_EQ(codeValue(https, QStringLiteral("scan_count")).toInt(), 3);

    // A javascript: URL is not redirected: the page shows it as text and never as a link.
    const Page shown = browse(QStringLiteral("/q/?t=") + token(script));
    EXPECT_EQ(shown.status, 200);
    EXPECT_TRUE(shown.location.isEmpty());
    EXPECT_EQ(shown.contentType, "text/html; charset=utf-8");
    EXPECT_TRUE(shown.body.contains(QLatin1String("javascript:alert(document.cookie)")));
    EXPECT_FALSE(shown.body.contains(QLatin1String("href=\"javascript")));

    // Both data and label are HTML-escaped, quotes included.
    const Page escaped = browse(QStringLiteral("/q/?t=") + token(text));
    EXPECT_EQ(escaped.status, 200);
    EXPECT_TRUE(
        escaped.body.contains(QLatin1String("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;")))
        << escaped.body.toStdString();
    EXPECT_TRUE(escaped.body.contains(QLatin1String("&lt;b&gt;Label&lt;/b&gt;")));
    EXPECT_FALSE(escaped.body.contains(QLatin1String("<script>")));
    EXPECT_FALSE(escaped.body.contains(QLatin1String("<b>")));
    EXPECT_EQ(codeValue(text, QStringLiteral("scan_count")).toInt(), 1);

    // Phone data becomes a tel: link.
    EXPECT_TRUE(browse(QStringLiteral("/q/?t=") + token(phone)).body.contains(QLatin1String("href=\"tel:+15550100\"")));

    // A refused scan gets a 200 page naming the reason and is not counted.
    const Page refused = browse(QStringLiteral("/q/?t=") + token(paused));
    EXPECT_EQ(refused.status, 200);
    EXPECT_TRUE(refused.body.contains(QLatin1String("paused")));
    EXPECT_EQ(codeValue(paused, QStringLiteral("scan_count")).toInt(), 0);

    // An unknown number, an undecodable token, a path token with no matching code and a private
    // code all get the same 404 page. A private code therefore looks no different from a missing
    // one.
    for (const QString& path :
         {QStringLiteral("/q/?t=") + token(org.code + QStringLiteral("-77777")), QStringLiteral("/q/?t=%%%"),
          QStringLiteral("/functions/v1/r/bm90LWEtY29kZQ"), QStringLiteral("/q/?t=") + token(privateCode)}) {
        const Page missing = browse(path);
        EXPECT_EQ(missing.status, 404) << path.toStdString();
        EXPECT_TRUE(missing.body.contains(QLatin1String("Code not found"))) << path.toStdString();
    }
    EXPECT_EQ(codeValue(privateCode, QStringLiteral("scan_count")).toInt(), 0);
}

// Saves, scans, expiries and number requests are fired together, and afterwards every tally,
// count, balance and ledger sum has to agree as if they had run one at a time. With PostgreSQL, a
// second server process on the same database shares the requests.
TEST_P(Scans, ConcurrentSavesScansAndExpiriesAddUp)
{
    std::unique_ptr<QProcess> other;
    std::vector<quint16> ports{m_server->port()};
    if (GetParam() == DbKind::Postgres) {
        // A second server process on the same database takes half the requests;
        // like the fixture's server it runs without the per-address limits, since
        // every request here comes from one address.
        other = std::make_unique<QProcess>();
        // Shared, so the buffer lives as long as the connected lambda that appends to it.
        auto log = std::make_shared<QByteArray>();
        other->setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
        other->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key"),
                             QString::fromLatin1(kAnonKey), QStringLiteral("--db"), m_db->url(),
                             QStringLiteral("--media"), mediaDir(), QStringLiteral("--rate-limits"),
                             QStringLiteral("off")});
        QProcess* p = other.get();
        QObject::connect(p, &QProcess::readyReadStandardError, [p, log] { *log += p->readAllStandardError(); });
        other->start();
        // Stops waiting once the start line is logged or the process has exited. In the second
        // case the port match below fails and prints the log.
        ASSERT_TRUE(waitUntil([&] { return log->contains("event=start") || p->state() == QProcess::NotRunning; }));
        // Started with port 0, the process picks its own port, which is read back from its start
        // line.
        const auto match =
            QRegularExpression(QStringLiteral("listen=127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(*log));
        ASSERT_TRUE(match.hasMatch()) << log->toStdString();
        ports.push_back(quint16(match.captured(1).toInt()));
    }

    const QString limited = makeCode(org, Json{{"max_total_scans", 30}});
    const QString perDevice = makeCode(org, Json{{"max_total_scans", 100}, {"max_scans_per_device", 2}});
    const QString unlimited = makeCode(org);
    // This code is already expired when saved, with 8 scans reserved that the expiry refunds once.
    const QString due = makeCode(org, Json{{"max_total_scans", 8}, {"expires_at", "2020-01-01T00:00:00Z"}});
    std::vector<QString> issued;
    for (int i = 0; i < 15; ++i)
        issued.push_back(issue(org));
    // Four saved codes cost one QR each (1000 to 996), and the 15 issued numbers cost nothing yet.
    // Limited codes reserve their max_total_scans: 30 + 100 + 8.
    ASSERT_EQ(wallet(org), (WalletFigures{996, 1000 - 30 - 100 - 8}));

    QNetworkAccessManager nam;
    std::vector<QNetworkReply*> replies;
    std::vector<std::string> kinds;
    int turn = 0;
    // Requests alternate across the server ports by turn. kinds runs parallel to replies, so each
    // answer can be tallied by what was asked.
    const auto send = [&](const char* kind, const QString& function, const Json& body) {
        replies.push_back(fire(nam, ports[size_t(turn++) % ports.size()], function, body));
        kinds.push_back(kind);
    };
    const auto scanBody = [&](const QString& code, const QString& device) {
        return Json{{"full_code", utf8(code)}, {"device_code", utf8(device)}, {"org_code", utf8(org.code)},
                    {"method", "camera"},      {"fingerprint", "hwfp_x"},     {"platform", "windows"},
                    {"source", "lumora"}};
    };
    // Keys in extra are added after the session keys and replace any of the same name.
    const auto codesBody = [&](const char* action, Json extra) {
        Json body{{"action", action},
                  {"org_code", utf8(org.code)},
                  {"device_code", utf8(org.device)},
                  {"session_token", utf8(org.token)}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return body;
    };
    // Sent in all: 40 scans of limited from 40 devices, 30 of unlimited, 20 of perDevice over 5
    // devices (4 each), 15 saves plus 3 replays of the first three, and 5 expiries of the same due
    // code plus 5 number requests.
    for (int i = 0; i < 40; ++i) {
        send("scan limited", QStringLiteral("scan_code"), scanBody(limited, QStringLiteral("dev-%1").arg(i)));
        if (i < 30)
            send("scan unlimited", QStringLiteral("scan_code"), scanBody(unlimited, QStringLiteral("dev-%1").arg(i)));
        if (i < 20)
            send("scan per device", QStringLiteral("scan_code"),
                 scanBody(perDevice, QStringLiteral("dev-%1").arg(i % 5)));
        if (i < 15) {
            const Json save = codesBody("save", saveBody(issued[size_t(i)], Json{{"max_total_scans", 10}}));
            send("save", QStringLiteral("image_codes"), save);
            if (i < 3)
                send("replayed save", QStringLiteral("image_codes"), save);
        }
        if (i < 5) {
            send("expire", QStringLiteral("image_codes"), codesBody("expire_code", Json{{"full_code", utf8(due)}}));
            send("next_code", QStringLiteral("image_codes"), codesBody("next_code", Json::object()));
        }
    }
    // Waits up to 120000 ms for every reply to finish.
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); },
        120000));

    std::map<std::string, std::map<std::string, int>> answers;
    std::set<std::string> numbers;
    qint64 refunded = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        const Json reply = parseJson(replies[i]->readAll());
        replies[i]->deleteLater();
        ASSERT_TRUE(reply.is_object()) << kinds[i];
        const std::string word = outcomeWord(reply);
        ++answers[kinds[i]][word];
        if (kinds[i] == "next_code" && word == "success")
            numbers.insert(reply["code"].get<std::string>());
        if (kinds[i] == "expire")
            refunded += reply.value("scans_refunded", 0);
    }
    using Count = std::map<std::string, int>;
    // 30 of 40 fit limited's maximum. perDevice allows 2 for each of its 5 devices, so 10 succeed,
    // and unlimited takes all 30.
    EXPECT_EQ(answers["scan limited"], (Count{{"success", 30}, {"limit_reached", 10}}));
    EXPECT_EQ(answers["scan unlimited"], (Count{{"success", 30}}));
    EXPECT_EQ(answers["scan per device"], (Count{{"success", 10}, {"device_limit_reached", 10}}));
    // A replayed save either lost to the original or came first and the original was refused.
    EXPECT_EQ(answers["save"]["success"] + answers["replayed save"]["success"], 15);
    // The 18 saves name 15 numbers. Each number is saved once; the other request of each
    // duplicated pair gets unknown_code.
    EXPECT_EQ(answers["save"]["unknown_code"] + answers["replayed save"]["unknown_code"], 3);
    // All five expiries answer success, but the refunds add up to 8: the due code's reservation,
    // returned once.
    EXPECT_EQ(answers["expire"], (Count{{"success", 5}}));
    EXPECT_EQ(refunded, 8);
    EXPECT_EQ(answers["next_code"], (Count{{"success", 5}}));
    // Five different numbers, so no two concurrent requests got the same one.
    EXPECT_EQ(numbers.size(), 5u);

    EXPECT_EQ(codeValue(limited, QStringLiteral("scan_count")).toInt(), 30);
    EXPECT_EQ(codeValue(limited, QStringLiteral("scans_remaining")).toInt(), 0);
    EXPECT_EQ(codeValue(unlimited, QStringLiteral("scan_count")).toInt(), 30);
    EXPECT_EQ(codeValue(perDevice, QStringLiteral("scan_count")).toInt(), 10);
    EXPECT_EQ(codeValue(perDevice, QStringLiteral("scans_remaining")).toInt(), 90);
    EXPECT_EQ(results(scanLog(limited)).size(), 40u);
    // The 4 codes made earlier plus the 15 saved; the replays added no row.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE account_id = ?"), {org.id.toLongLong()}),
              4 + 15);
    // The distinct seq_number count equals the row count, so no number was issued twice among the
    // 15 issued and the 5 requested.
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT COUNT(DISTINCT seq_number) FROM issued_codes WHERE account_id = ?"),
                  {org.id.toLongLong()}),
        countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE account_id = ?"), {org.id.toLongLong()}));
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE account_id = ? AND type = 'refund'"),
                  {org.id.toLongLong()}),
        1);
    // 996 - 15 saves; scans: 862 - 15 x 10 reserved - 30 unlimited scans + 8 refunded.
    const WalletFigures expected{996 - 15, 862 - 150 - 30 + 8};
    // The perDevice and limited scans draw on their reservations, so only unlimited's 30 scans are
    // charged.
    EXPECT_EQ(wallet(org), expected);
    // The ledger's qr and scan deltas add up to the wallet's figures.
    EXPECT_EQ(countRows(QStringLiteral("SELECT SUM(qr_delta) FROM wallet_transactions WHERE account_id = ?"),
                        {org.id.toLongLong()}),
              expected.qr);
    EXPECT_EQ(countRows(QStringLiteral("SELECT SUM(scan_delta) FROM wallet_transactions WHERE account_id = ?"),
                        {org.id.toLongLong()}),
              expected.scans);

    // Stops the second server before the test ends.
    if (other) {
        other->terminate();
        ASSERT_TRUE(waitUntil([&] { return other->state() == QProcess::NotRunning; }));
    }
}

// Runs under both drivers; only the PostgreSQL run starts the second process.
INSTANTIATE_TEST_SUITE_P(Drivers, Scans, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_backend_scans_test
