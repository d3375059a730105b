// "wallet": transaction filters and statistics, the pending request, the
// contact record, balance-request tokens and the rules of direct purchase
// requests.
#include "code_fixture.h"

namespace lumora_test_backend_wallet_test {

namespace {

// The fixture sets the gift to 20 QR and 200 scans. It then creates an owner org and adds the
// member device `creator-dev` with the `create` role, under the name "Creator".
class WalletFn : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        // Stops when the base setup was skipped or failed, so no org is created without a server.
        if (IsSkipped() || HasFatalFailure())
            return;
        setGift(20, 200);
        org = createOrg(QStringLiteral("Wallet Org"), QStringLiteral("wallet-owner"));
        addMember(org, QStringLiteral("creator-dev"), QStringLiteral("create"), QStringLiteral("Creator"));
    }

    // Collects the `type` of each returned transaction and sorts the list, so the comparisons
    // ignore the order in which rows are listed.
    std::vector<std::string> types(const Json& reply)
    {
        std::vector<std::string> out;
        for (const Json& row : reply["transactions"])
            out.push_back(row["type"].get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Direct purchase requests start disabled (the first purchase gets `direct_request_disabled`).
    // This turns them on in the single settings row, id 1.
    void enableDirectRequests()
    {
        m_server->store().exec(QStringLiteral("UPDATE contact_settings SET direct_request_enabled = 1 WHERE id = 1"));
    }

    OrgSession org;
};

TEST_P(WalletFn, TransactionFiltersAndStatistics)
{
    // The owner's code reserves 50 scans. Later, lowering the maximum to 30 releases 20 of them,
    // and deleting the code refunds the remaining 30.
    const QString byOwner = makeCode(org, Json{{"max_total_scans", 50}});
    // The member makes two codes; one edit is free, the next costs.
    const auto memberCode = [&] {
        const Json issued = codes("next_code", org, Json::object(), false, QStringLiteral("creator-dev"));
        const QString code = qstr(issued.value("code", ""));
        EXPECT_EQ(verdict(codes("save", org, saveBody(code), false, QStringLiteral("creator-dev"))), "success");
        return code;
    };
    memberCode();
    const QString unlimited = memberCode();
    codes("update_code", org, Json{{"full_code", utf8(byOwner)}, {"label", "a"}});
    codes("update_code", org, Json{{"full_code", utf8(byOwner)}, {"label", "b"}, {"max_total_scans", 30}});
    scan(unlimited, QStringLiteral("someone"));
    codes("delete_code", org, Json{{"full_code", utf8(byOwner)}});

    using V = std::vector<std::string>;
    EXPECT_EQ(
        types(walletCall("get_transactions", org, Json{{"limit", 100}, {"offset", 0}})),
        (V{"bonus", "consume", "consume", "consume", "consume", "edit_fee", "edit_fee", "edit_scan_adjust", "refund"}));
    // The gift is recorded as `bonus` and is listed under the `purchase` filter. The `consume`
    // filter also lists the edit fees and the scan adjustment.
    EXPECT_EQ(types(walletCall("get_transactions", org, Json{{"type_filter", "purchase"}})), (V{"bonus"}));
    EXPECT_EQ(types(walletCall("get_transactions", org, Json{{"type_filter", "consume"}})),
              (V{"consume", "consume", "consume", "consume", "edit_fee", "edit_fee", "edit_scan_adjust"}));
    EXPECT_EQ(types(walletCall("get_transactions", org, Json{{"type_filter", "refund"}})), (V{"refund"}));
    const Json page = walletCall("get_transactions", org, Json{{"limit", 2}, {"offset", 1}});
    ASSERT_EQ(page["transactions"].size(), 2u);
    const Json& row = page["transactions"][0];
    EXPECT_TRUE(row["id"].is_string());
    EXPECT_TRUE(row["qr_delta"].is_number_integer());
    EXPECT_TRUE(row["created_at"].get<std::string>().ends_with("Z"));

    const Json stats = walletCall("get_stats", org)["stats"];
    EXPECT_EQ(stats["total_purchased"], (Json{{"qr", 20}, {"scans", 200}, {"usd", 0}}));
    // QR: 3 saves + 1 paid edit; scans: 50 reserved + 1 scan (the release of 20 is a credit).
    EXPECT_EQ(stats["total_consumed"], (Json{{"qr", 4}, {"scans", 51}}));
    EXPECT_EQ(stats["total_refunded"], (Json{{"scans", 30}}));
    // Equal amounts are ordered by name.
    EXPECT_EQ(stats["top_members"],
              (Json::array(
                  {Json{{"name", "Creator"}, {"qr_consumed", 2}}, Json{{"name", "Wallet Org"}, {"qr_consumed", 2}}})));
    const Json balance = walletCall("get_balance", org)["wallet"];
    // QR balance: 20 − 3 saves − 1 paid edit = 16. Scans: 200 − 51 consumed + 20 released + 30
    // refunded = 199.
    EXPECT_EQ(balance, (Json{{"qr_balance", 16}, {"scan_balance", 200 - 51 + 20 + 30}}));
}

TEST_P(WalletFn, PurchaseAndBalanceRequestRules)
{
    // This lowers the gift for the orgs created below, while `org` keeps the 20/200 it received in
    // SetUp.
    setGift(1, 10);
    const OrgSession developer = createOrg(QStringLiteral("Operators"), QStringLiteral("op-owner"));
    const OrgSession ordinary = createOrg(QStringLiteral("Bystander"), QStringLiteral("by-owner"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), developer.code}), 0);

    const auto purchase = [&](Json extra, const QString& device = QStringLiteral("creator-dev")) {
        return walletCall("request_purchase", org, std::move(extra), device);
    };
    EXPECT_EQ(verdict(purchase(Json{{"qr_amount", 5}})), "direct_request_disabled");
    enableDirectRequests();
    EXPECT_EQ(walletCall("get_contact_settings", org)["settings"].size(), 16u);
    EXPECT_EQ(walletCall("get_contact_settings", org)["settings"]["direct_request_enabled"], true);

    struct Case {
        const char* what;
        Json body;
        std::string expected;
    };
    // The cases run in order and share state. The failed `missing_contact` call still stores the
    // contact e-mail, and the first successful call sets the phone, which the later call does not
    // overwrite.
    const std::vector<Case> cases{
        {"no amount", Json::object(), "invalid_amount"},
        {"zero", Json{{"qr_amount", 0}}, "invalid_amount"},
        {"negative", Json{{"qr_amount", 3}, {"scan_amount", -1}}, "invalid_amount"},
        {"no phone on the account", Json{{"qr_amount", 5}, {"contact_email", "buyer@example.org"}}, "missing_contact"},
        {"phone and e-mail given", Json{{"qr_amount", 5}, {"scan_amount", 100}, {"contact_phone", "+1 555 0101"}},
         "success"},
        {"a later phone does not replace it", Json{{"scan_amount", 7}, {"contact_phone", "+1 555 0199"}}, "success"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(purchase(c.body)), c.expected) << c.what;

    QSqlQuery& account =
        m_server->store().exec(QStringLiteral("SELECT phone, recovery_email, contact_email FROM accounts WHERE id = ?"),
                               {org.id.toLongLong()});
    ASSERT_TRUE(account.next());
    EXPECT_EQ(account.value(0).toString(), QStringLiteral("+1 555 0101"));
    EXPECT_TRUE(account.value(1).isNull()) << "the recovery e-mail is never written by a purchase request";
    EXPECT_EQ(account.value(2).toString(), QStringLiteral("buyer@example.org"));
    account.finish();

    // There is one `contact_missing` notice from the refused call and two `balance_request_sent`
    // notices from the two successes. Only the developer org receives the two `purchase_request`
    // notices.
    EXPECT_EQ(notices(org, QStringLiteral("contact_missing")), 1);
    EXPECT_EQ(notices(org, QStringLiteral("balance_request_sent")), 2);
    EXPECT_EQ(notices(developer, QStringLiteral("purchase_request")), 2);
    EXPECT_EQ(notices(ordinary, QStringLiteral("purchase_request")), 0);
    const Json pending = walletCall("get_pending_request", org)["request"];
    EXPECT_EQ(pending["account_code"], utf8(org.code));
    // The pending request reflects the latest successful call, the one with 7 scans, and it has no
    // USD amount yet.
    EXPECT_EQ(pending["scan_amount"], 7);
    EXPECT_EQ(pending["status"], "pending");
    EXPECT_TRUE(pending["purchase_amount_usd"].is_null());
    EXPECT_TRUE(walletCall("get_pending_request", ordinary)["request"].is_null());

    // Balance-request tokens.
    const auto token = [&](Json amounts) {
        amounts["lang"] = "en";
        return walletCall("create_balance_request", org, std::move(amounts), QStringLiteral("creator-dev"));
    };
    EXPECT_EQ(verdict(token(Json{{"qr_amount", -1}, {"scan_amount", 10}})), "invalid_amount");
    EXPECT_EQ(verdict(token(Json{{"qr_amount", 0}, {"scan_amount", 0}})), "invalid_amount");
    const Json made = token(Json{{"qr_amount", 2}, {"scan_amount", 0}});
    ASSERT_EQ(verdict(made), "success");
    const QString rq = qstr(made["token"].get<std::string>());
    // A token is "rq" followed by 22 characters drawn from A–Z and 2–7.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rq[A-Z2-7]{22}$")).match(rq).hasMatch()) << rq.toStdString();
    QSqlQuery& stored = m_server->store().exec(
        QStringLiteral("SELECT type, payload, device_code FROM qr_requests WHERE token = ?"), {rq});
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("balance_request"));
    EXPECT_EQ(
        parseJson(stored.value(1).toString().toUtf8()),
        (Json{
            {"qr_amount", 2}, {"scan_amount", 0}, {"member_name", "Creator"}, {"role", "create"}, {"note", nullptr}}));
    EXPECT_EQ(stored.value(2).toString(), QStringLiteral("creator-dev"));
    stored.finish();
    // Only the two successful purchase calls left rows, so refused calls store no purchase
    // request.
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT COUNT(*) FROM purchase_requests WHERE account_id = ?"), {org.id.toLongLong()}),
        2);
}

// The wallet tests run once against SQLite and once against Postgres.
INSTANTIATE_TEST_SUITE_P(Drivers, WalletFn, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_backend_wallet_test
