/*
 * Test fixture that drives the backend's code, scan and wallet endpoints and checks the database
 * behind them. It sets the welcome gift through the admin command, which only affects
 * organisations created afterwards. It then builds requests the way the app does: issue() keeps
 * each number's upload token in a map, upload() sends it back, and makeCode() chains issue, upload
 * and save. wallet(), codeValue() and notices() read the store directly, so tests compare replies
 * with what was actually written.
 */
#pragma once
// Fixture of the code, scan and wallet tests: organisations with a chosen
// welcome gift, codes made the way the creator makes them (issue, upload,
// save), scans, wallet reads and the database figures the tables check.
#include "org_fixture.h"
#include "support/png_bytes.h"

#include <QImage>

// Wallet balances as read from the store; -1 in both fields means no wallet row was found.
struct WalletFigures {
    qint64 qr = -1;
    qint64 scans = -1;
    // Lets gtest compare balances in EXPECT_EQ; operator<< below prints them when a comparison
    // fails.
    bool operator==(const WalletFigures& o) const { return qr == o.qr && scans == o.scans; }
};

inline std::ostream& operator<<(std::ostream& os, const WalletFigures& w)
{
    return os << "{qr " << w.qr << ", scans " << w.scans << "}";
}

// Holds the upload tokens handed out by "next_code", so only numbers issued through issue() upload
// with their own token by default.
class CodeTest : public OrgTest {
protected:
    // Sets the welcome gift for organisations created after it.
    void setGift(int qr, int scans)
    {
        // The gift is stored as a JSON setting, e.g. setGift(10, 100) sends {"qr":10,"scans":100};
        // a non-zero exit code from the admin command fails the test.
        ASSERT_EQ(admin({QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"),
                         QStringLiteral("{\"qr\":%1,\"scans\":%2}").arg(qr).arg(scans)}),
                  0);
    }

    // Posts an "image_codes" action for an organisation, by default from its own device and with
    // its session token. A different device sends no token. Keys in extra are merged last, so they
    // override the base keys.
    Json codes(const char* action, const OrgSession& org, Json extra = Json::object(), bool withToken = true,
               const QString& device = {})
    {
        Json body{{"action", action},
                  {"org_code", utf8(org.code)},
                  {"device_code", utf8(device.isEmpty() ? org.device : device)}};
        // The token is tied to the organisation's own device, so a request naming another device
        // acts with that device's member rights alone.
        if (withToken && device.isEmpty())
            body["session_token"] = utf8(org.token);
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return call(QStringLiteral("image_codes"), body);
    }

    // Posts a "wallet" action with no session token in any case; only the device code identifies
    // the caller.
    Json walletCall(const char* action, const OrgSession& org, Json extra = Json::object(), const QString& device = {})
    {
        Json body{{"action", action},
                  {"org_code", utf8(org.code)},
                  {"device_code", utf8(device.isEmpty() ? org.device : device)}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return call(QStringLiteral("wallet"), body);
    }

    // One solid-colour PNG of the given size, used wherever only a valid picture is needed.
    static QByteArray png(int width = 64, int height = 64)
    {
        return solidPng(QSize(width, height), QColor(0xFF336699u), QImage::Format_RGB32);
    }

    // Issues the next number; its upload token is kept for upload().
    QString issue(const OrgSession& org)
    {
        // Fails the test without stopping it, so a failed issue returns an empty code and maps it
        // to an empty token.
        const Json reply = codes("next_code", org);
        EXPECT_EQ(reply.value("success", false), true) << reply.dump();
        const QString code = qstr(reply.value("code", ""));
        m_uploadTokens[code] = qstr(reply.value("upload_token", ""));
        return code;
    }
    // The upload token "next_code" answered with the number.
    QString uploadToken(const QString& code) const { return m_uploadTokens.value(code); }

    // Uploads as the app does, with the number's own upload token unless
    // another is given (an empty one leaves the key out).
    Json upload(const OrgSession& org, const QString& code, const QByteArray& bytes, const QString& filename = {},
                const std::optional<QString>& token = std::nullopt)
    {
        // The short number is the part after the last dash, e.g. "…-00021" gives "00021" and the
        // default file name "00021_smart.png".
        const QString shortId = code.section(QLatin1Char('-'), -1);
        // The device code is the fixed word "upload", so the number's upload token, not a device,
        // is what ties the request to the issuer.
        Json body{
            {"action", "upload_image"}, {"org_code", utf8(org.code)}, {"device_code", "upload"}, {"code", utf8(code)}};
        // A number not issued here has no stored token; QHash::value then returns an empty string
        // and the key is left out.
        const QString sent = token.value_or(uploadToken(code));
        if (!sent.isEmpty())
            body["upload_token"] = utf8(sent);
        body["filename"] = utf8(filename.isEmpty() ? shortId + QStringLiteral("_smart.png") : filename);
        body["image_base64"] = utf8(QString::fromLatin1(bytes.toBase64()));
        return call(QStringLiteral("image_codes"), body);
    }

    // Save request for a code: a tracked public URL code with no label. Keys in extra are merged
    // last and override these defaults.
    Json saveBody(const QString& code, Json extra = Json::object())
    {
        // The client offers a foreign image_url, so tests can check that the server stores its own
        // upload URL instead.
        Json body{{"code", utf8(code)},
                  {"data_type", "url"},
                  {"data", Json{{"url", "https://example.org/a"}}},
                  {"image_url", "https://evil.example/x.png"},
                  {"label", nullptr},
                  {"visibility", "public_tracked"},
                  {"notify_on_scan", false}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return body;
    }

    // Issues, uploads and saves one code; answers the full code.
    QString makeCode(const OrgSession& org, Json extra = Json::object())
    {
        // Each step only EXPECTs success, so the test continues and the code is returned even if a
        // step fails.
        const QString code = issue(org);
        EXPECT_EQ(upload(org, code, png()).value("success", false), true);
        const Json reply = codes("save", org, saveBody(code, std::move(extra)));
        EXPECT_EQ(reply.value("success", false), true) << reply.dump();
        return code;
    }

    // Posts a camera scan from the given device with a fixed fingerprint and platform. The
    // organisation defaults to the text before the first dash, e.g. "X-00001" gives "X".
    Json scan(const QString& fullCode, const QString& device, const QString& orgCode = {})
    {
        return call(QStringLiteral("scan_code"),
                    Json{{"full_code", utf8(fullCode)},
                         {"device_code", utf8(device)},
                         {"org_code", utf8(orgCode.isEmpty() ? fullCode.section(QLatin1Char('-'), 0, 0) : orgCode)},
                         {"method", "camera"},
                         {"fingerprint", "hwfp_0123456789abcdef0123456789abcdef"},
                         {"platform", "windows"},
                         {"source", "lumora"}});
    }

    // Reads balances straight from the wallets table rather than through the API, so a check does
    // not depend on the wallet endpoint's own rights.
    WalletFigures wallet(const OrgSession& org)
    {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT qr_balance, scan_balance FROM wallets WHERE account_id = ?"), {org.id.toLongLong()});
        WalletFigures w;
        if (q.next())
            w = {q.value(0).toLongLong(), q.value(1).toLongLong()};
        // Releases the query's result set before the shared store query is used again.
        q.finish();
        return w;
    }

    // One column of a code row, by full code.
    QVariant codeValue(const QString& fullCode, const QString& column)
    {
        // The column name is spliced into the SQL text, so only column names from the tests belong
        // here.
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT %1 FROM image_codes WHERE full_code = ?").arg(column), {fullCode});
        // An invalid QVariant means no row has that full code, which tests use to check deletion.
        const QVariant value = q.next() ? q.value(0) : QVariant();
        q.finish();
        return value;
    }

    // Counts notification rows of one type for the organisation's account.
    qint64 notices(const OrgSession& org, const QString& type)
    {
        return countRows(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE account_id = ? AND type = ?"),
                         {org.id.toLongLong(), type});
    }

private:
    // Overwritten when a number is issued again; never cleared during a test.
    QHash<QString, QString> m_uploadTokens; // full code → upload token
};
