/*
 * Provides the fixture for organisation tests: the server clock is reset around each test, and
 * helpers build the JSON bodies of the account_auth and members functions and post them through
 * `call`. `createOrg` turns a create_org reply into an `OrgSession`, whose code, device and token
 * later helpers pass back as the owner's credential. `outbox` and `lastCode` read the mail_outbox
 * table straight from the in-process server's store, and `countRows` runs any counting query
 * there. `verdict` reduces any reply to one word so tests can compare outcomes as strings.
 */
#pragma once
// Fixture of the organisation tests: function calls, organisations, members
// and the outbox, on top of the backend harness. The server clock is put back
// after every test.
#include "backend_harness.h"
#include "server_clock.h"
#include "store.h"

#include <QRegularExpression>
#include <QSqlQuery>

// Holds the owner's credential from `createOrg`: the organisation's code, id and session token
// from the reply, plus the name and device the caller gave.
struct OrgSession {
    QString code;
    QString id;
    QString name;
    QString device;
    QString token;
};

class OrgTest : public BackendTest {
protected:
    // The clock is reset before the base SetUp, so the server starts on the real clock even if an
    // earlier test moved it.
    void SetUp() override
    {
        serverclock::reset();
        BackendTest::SetUp();
    }
    // Resetting after the base TearDown keeps a moved clock from reaching the next test.
    void TearDown() override
    {
        BackendTest::TearDown();
        serverclock::reset();
    }

    // Anything but status 200 is recorded as a failure, yet the parsed body is still returned for
    // the caller's own checks.
    Json call(const QString& function, const Json& body)
    {
        const HttpResult result = post(QStringLiteral("/functions/v1/") + function, dumpJson(body));
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        return result.json();
    }

    Json auth(const Json& body) { return call(QStringLiteral("account_auth"), body); }

    // The device name sent is the organisation's name. Missing reply fields become empty strings,
    // so a failed create gives an `OrgSession` with empty code, id and token besides the failed
    // EXPECT.
    OrgSession createOrg(const QString& name, const QString& device,
                         const QString& password = QStringLiteral("pass1234"))
    {
        const Json reply = auth(Json{{"action", "create_org"},
                                     {"identifier", utf8(name)},
                                     {"device_code", utf8(device)},
                                     {"device_name", utf8(name)},
                                     {"password", utf8(password)}});
        EXPECT_EQ(reply.value("step", ""), "created") << reply.dump();
        return {qstr(reply.value("org_code", "")), qstr(reply.value("org_id", "")), name, device,
                qstr(reply.value("session_token", ""))};
    }

    // Signs in to an existing organisation with `admin_only` set; the code doubles as the device
    // name.
    Json signIn(const QString& code, const QString& device, const QString& password)
    {
        return auth(Json{{"identifier", utf8(code)},
                         {"device_code", utf8(device)},
                         {"device_name", utf8(code)},
                         {"password", utf8(password)},
                         {"admin_only", true}});
    }

    // Checks a session token under the fixed device code "session_check", not the device the
    // session belongs to.
    Json verify(const QString& code, const QString& token)
    {
        return auth(Json{{"action", "verify_session"},
                         {"identifier", utf8(code)},
                         {"device_code", "session_check"},
                         {"session_token", utf8(token)}});
    }

    // Adds a member through the owner's token.
    void addMember(const OrgSession& org, const QString& device, const QString& role, const QString& name = {})
    {
        // Sent with the owner's device and token; an empty `name` falls back to the member's
        // device code.
        const Json reply = call(QStringLiteral("members"),
                                Json{{"action", "add"},
                                     {"org_code", utf8(org.code)},
                                     {"device_code", utf8(org.device)},
                                     {"target_device_code", utf8(device)},
                                     {"role", utf8(role)},
                                     {"name", utf8(name.isEmpty() ? device : name)},
                                     {"session_token", utf8(org.token)}});
        EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    }

    // A slot request with the session's credential: the calling device and,
    // for an owner session, its token (none given: the request carries none).
    Json slot(const QString& action, const QString& code, const QString& slotId, bool takeover = false,
              const QString& device = {}, const QString& token = {})
    {
        // The device and token are added only when given. The slot fields are merged afterwards,
        // always with the slot name "Windows".
        Json body{{"action", utf8(action)}, {"identifier", utf8(code)}};
        if (!device.isEmpty())
            body["device_code"] = utf8(device);
        if (!token.isEmpty())
            body["session_token"] = utf8(token);
        body.update(Json{{"slot_id", utf8(slotId)}, {"slot_name", "Windows"}, {"takeover", takeover}});
        return auth(body);
    }

    // Sends no session token; the slot id is included only when one is given.
    Json checkStatus(const QString& code, const QString& device, const QString& slotId = {})
    {
        Json body{{"action", "check_status"}, {"org_code", utf8(code)}, {"device_code", utf8(device)}};
        if (!slotId.isEmpty())
            body["slot_id"] = utf8(slotId);
        return call(QStringLiteral("members"), body);
    }

    // Writes the `pro_section` setting through the admin tool, whose exit code must be 0.
    void setSection(bool open)
    {
        ASSERT_EQ(admin({QStringLiteral("--set-setting"), QStringLiteral("pro_section"),
                         open ? QStringLiteral("{\"enabled\":true}") : QStringLiteral("{\"enabled\":false}")}),
                  0);
    }

    struct Mail {
        QString to;
        QString body;
    };
    // Ordering by creation time and then id keeps mails created in the same instant in insertion
    // order.
    std::vector<Mail> outbox()
    {
        std::vector<Mail> mails;
        QSqlQuery& q =
            m_server->store().exec(QStringLiteral("SELECT to_address, body FROM mail_outbox ORDER BY created_at, id"));
        while (q.next())
            mails.push_back({q.value(0).toString(), q.value(1).toString()});
        return mails;
    }

    // The six-digit code of the newest mail to `to`.
    QString lastCode(const QString& to)
    {
        // Each mail to `to` overwrites `code`, so the last one in outbox order decides. If that
        // mail has no standalone six-digit number the result is empty, as it is when no mail went
        // to `to`. The word boundaries mean "code 123456." yields 123456, while "1234567" yields
        // no match.
        QString code;
        static const QRegularExpression pattern(QStringLiteral("\\b(\\d{6})\\b"));
        for (const Mail& mail : outbox()) {
            if (mail.to == to)
                code = pattern.match(mail.body).captured(1);
        }
        return code;
    }

    // Returns the first column of the first row, or -1 when there is none.
    qint64 countRows(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery& q = m_server->store().exec(sql, values);
        return q.next() ? q.value(0).toLongLong() : -1;
    }
};

// The word a reply stands for: the step, "valid", "success" or the message.
// Why an invalid session's verify reply says it ended ("" when it gives no reason).
inline std::string endReason(const Json& reply) { return reply.value("reason", ""); }

// The checks run in a fixed order, so one reply maps to one word. For example
// {"step":"error","message":"x"} gives "x", {"valid":false} gives "invalid",
// {"success":true,"member":null} gives "no_member", and {"success":false} without a message gives
// "no_message".
inline std::string verdict(const Json& reply)
{
    if (!reply.is_object())
        return "not_an_object";
    if (reply.contains("pro_closed") && reply["pro_closed"] == true)
        return "pro_closed";
    if (reply.contains("step"))
        return reply["step"] == "error" ? reply.value("message", "error") : reply["step"].get<std::string>();
    if (reply.contains("valid"))
        return reply["valid"] == true ? "valid" : reply.value("message", "invalid");
    if (reply.contains("status") && reply["status"].is_string())
        return reply["status"].get<std::string>();
    if (reply.value("success", false) == true) {
        if (reply.contains("member") && reply["member"].is_null())
            return "no_member";
        return "success";
    }
    return reply.value("message", "no_message");
}
