#pragma once
// Fixture of the operators' console tests: a developer organisation made by
// the command line, its operator devices with one console right each (set
// through "set_member_permissions"), each signed in with the organisation's
// password as every operator is, an ordinary organisation, the console's
// calls, and a second server process on the same PostgreSQL database.
#include "code_fixture.h"
#include "identity.h"

#include <QNetworkReply>
#include <QProcess>

// Who calls: an organisation code, a device code and an owner token or none.
struct ConsoleCaller {
    QString org;
    QString device;
    QString token;
};

class ConsoleTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        setGift(10, 100);
        devOrg = createOrg(QStringLiteral("Operators"), QStringLiteral("dev-creator"), QStringLiteral("pw-dev"));
        ASSERT_EQ(admin({QStringLiteral("--make-developer"), devOrg.code.toLower()}), 0);
        shop = createOrg(QStringLiteral("Corner Shop"), QStringLiteral("shop-owner"), QStringLiteral("pw-shop"));
        for (const char* right : {"balance", "delete", "contact", ""}) {
            const QString device = QStringLiteral("op-") + QString::fromLatin1(*right ? right : "none");
            // Named apart from their codes, so a reply's names never read as codes.
            addMember(devOrg, device, QStringLiteral("both"),
                      QStringLiteral("Operator ") + QString::fromLatin1(*right ? right : "none"));
            Json permissions = Json::array();
            if (*right)
                permissions.push_back(right);
            ASSERT_EQ(verdict(dev("set_member_permissions", owner(),
                                  Json{{"target_device_code", utf8(device)}, {"permissions", permissions}})),
                      "success");
            const Json signedIn = signIn(devOrg.code, device, QStringLiteral("pw-dev"));
            m_operatorTokens[device] = qstr(signedIn.value("session_token", ""));
            ASSERT_FALSE(m_operatorTokens[device].isEmpty()) << signedIn.dump();
        }
    }

    // The creator's device in its owner session: the "admin" member row.
    ConsoleCaller owner() const { return {devOrg.code, devOrg.device, devOrg.token}; }
    // The creator's device without a token: a device code alone.
    ConsoleCaller adminMember() const { return {devOrg.code, devOrg.device, {}}; }
    // The operator device holding one right ("balance", "delete", "contact",
    // or "none") in its owner session.
    ConsoleCaller op(const char* right) const
    {
        const QString device = QStringLiteral("op-") + QString::fromLatin1(right);
        return {devOrg.code, device, m_operatorTokens.value(device)};
    }
    // The same device without a token.
    ConsoleCaller opDevice(const char* right) const
    {
        return {devOrg.code, QStringLiteral("op-") + QString::fromLatin1(right), {}};
    }
    ConsoleCaller shopOwner() const { return {shop.code, shop.device, shop.token}; }

    // An owner session of the operators' organisation on `device`, made in
    // the database as a sign-in made it before sign-in asked for a member row
    // (or as one of a device whose row went some other way).
    ConsoleCaller unseatedSession(const QString& device)
    {
        Transaction tx(m_server->store());
        const QString token = identity::issueOwnerToken(m_server->store(), devOrg.id.toLongLong(), device, device);
        tx.commit();
        return {devOrg.code, device, token};
    }

    static Json envelope(const char* action, const ConsoleCaller& who, const Json& extra)
    {
        Json body{{"action", action}, {"org_code", utf8(who.org)}, {"device_code", utf8(who.device)}};
        if (!who.token.isEmpty())
            body["session_token"] = utf8(who.token);
        for (const auto& [key, value] : extra.items())
            body[key] = value;
        return body;
    }
    Json dev(const char* action, const ConsoleCaller& who, const Json& extra = Json::object())
    {
        return call(QStringLiteral("developer_wallet"), envelope(action, who, extra));
    }
    Json ads(const char* action, const ConsoleCaller& who, const Json& extra = Json::object())
    {
        return call(QStringLiteral("admin_ads"), envelope(action, who, extra));
    }
    Json templates(const char* action, const ConsoleCaller& who, const Json& extra = Json::object())
    {
        return call(QStringLiteral("admin_templates"), envelope(action, who, extra));
    }

    // Turns on direct requests through the console and files one for `org`.
    void fileDirectRequest(const OrgSession& org, int qr, int scans)
    {
        ASSERT_EQ(verdict(dev("update_contact_settings", op("contact"), Json{{"direct_request_enabled", true}})),
                  "success");
        Json extra = Json::object();
        if (qr > 0)
            extra["qr_amount"] = qr;
        if (scans > 0)
            extra["scan_amount"] = scans;
        extra["contact_phone"] = "+100200300";
        extra["contact_email"] = "buyer@example.org";
        const Json reply = walletCall("request_purchase", org, extra);
        ASSERT_EQ(verdict(reply), "success") << reply.dump();
    }

    // The ids of an organisation's requests with this status.
    std::vector<std::string> requestIds(const char* status)
    {
        std::vector<std::string> ids;
        const Json reply = dev("list_requests", op("balance"), Json{{"status_filter", status}});
        for (const Json& row : reply.value("requests", Json::array()))
            ids.push_back(row["id"].get<std::string>());
        return ids;
    }

    // A second server process on this test's database (PostgreSQL); its port.
    quint16 startSecondProcess()
    {
        m_other = std::make_unique<QProcess>();
        auto log = std::make_shared<QByteArray>();
        m_other->setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
        m_other->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key"),
                               QString::fromLatin1(kAnonKey), QStringLiteral("--db"), m_db->url(),
                               QStringLiteral("--media"), mediaDir()});
        QProcess* p = m_other.get();
        QObject::connect(p, &QProcess::readyReadStandardError, [p, log] { *log += p->readAllStandardError(); });
        m_other->start();
        EXPECT_TRUE(waitUntil([&] { return log->contains("event=start") || p->state() == QProcess::NotRunning; }));
        const auto match =
            QRegularExpression(QStringLiteral("listen=127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(*log));
        EXPECT_TRUE(match.hasMatch()) << log->toStdString();
        return quint16(match.captured(1).toInt());
    }
    void TearDown() override
    {
        if (m_other) {
            m_other->terminate();
            waitUntil([&] { return m_other->state() == QProcess::NotRunning; });
            m_other.reset();
        }
        CodeTest::TearDown();
    }

    // Posts without waiting; the caller waits for all replies.
    static QNetworkReply* fire(QNetworkAccessManager& nam, quint16 port, const QString& function, const Json& body)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/%2").arg(port).arg(function)));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("apikey", kAnonKey);
        request.setRawHeader("Authorization", QByteArray("Bearer ") + kAnonKey);
        return nam.post(request, dumpJson(body));
    }

    // Sends every body at once, spread over the server processes, and
    // answers the replies in the order of the bodies.
    std::vector<Json> fireAll(const QString& function, const std::vector<Json>& bodies)
    {
        std::vector<quint16> ports{m_server->port()};
        if (GetParam() == DbKind::Postgres)
            ports.push_back(startSecondProcess());
        QNetworkAccessManager nam;
        std::vector<QNetworkReply*> replies;
        for (size_t i = 0; i < bodies.size(); ++i)
            replies.push_back(fire(nam, ports[i % ports.size()], function, bodies[i]));
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
            },
            120000));
        std::vector<Json> out;
        for (QNetworkReply* reply : replies) {
            out.push_back(parseJson(reply->readAll()));
            reply->deleteLater();
        }
        return out;
    }

    OrgSession devOrg;
    OrgSession shop;

private:
    std::unique_ptr<QProcess> m_other;
    QHash<QString, QString> m_operatorTokens; // device → owner token
};
