// The organisation screens' cache after each change: the client drops the
// entries a change makes stale once the backend accepts it, and only then.
#include <QCoroTask>
#include <functional>
#include <gtest/gtest.h>

#include "services/backend/pro_cache.h"
#include "services/backend/pro_cache_changes.h"
#include "services/backend/smart_account_service.h"
#include "support/backend_client_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_cache_changes_test {

namespace {

using S = SmartAccountService;
using Reply = TestHttpServer::Reply;

// Every entry the fixture fills; cachedKeys() and allBut() both walk this list, so the lists they
// return keep this order and compare equal to it with EXPECT_EQ.
const QStringList kAllKeys{QStringLiteral("org_codes"), QStringLiteral("wallet"), QStringLiteral("wallet_tx"),
                           QStringLiteral("members"), QStringLiteral("notifications")};
// The entries most changes make stale; allBut() removes them from kAllKeys, so their order there
// does not matter, but the notification cases compare keysOf() to this list as it stands.
const QStringList kCodesAndWallet{QStringLiteral("org_codes"), QStringLiteral("wallet"), QStringLiteral("wallet_tx")};

// The code that each change row handles is ORG1-00042 of org ORG1, the same one the update and the
// string arguments in kChanges name.
CodeSave cacheSave()
{
    CodeSave s;
    s.code = QStringLiteral("ORG1-00042");
    s.deviceCode = QStringLiteral("dev");
    s.orgCode = QStringLiteral("ORG1");
    s.visibility = QStringLiteral("private_org");
    return s;
}

CodeUpdate cacheUpdate()
{
    CodeUpdate u;
    u.deviceCode = QStringLiteral("dev");
    u.fullCode = QStringLiteral("ORG1-00042");
    u.orgCode = QStringLiteral("ORG1");
    u.label = QStringLiteral("Door");
    return u;
}

// One change under test: the call runs through settleTask, so a refused change that ends in an
// exception still returns and the test can read the cache afterwards.
struct ChangeRow {
    const char* name;
    std::function<void()> call;
    const char* accepted; // the backend's reply when it accepts the change
    const char* refused; // and when it refuses it
    QStringList stale; // the entries the accepted change drops
};

// Each row runs the same parameterised test; toggleCodeStatus is the only row that drops just
// org_codes, and both scanCode rows read a "result" field rather than "success".
const ChangeRow kChanges[] = {
    {"saveImageCode", [] { settleTask(S::saveImageCode(cacheSave())); }, R"({"success":true,"message":"saved"})",
     R"({"success":false,"message":"insufficient_qr_balance"})", kCodesAndWallet},
    {"updateCode", [] { settleTask(S::updateCode(cacheUpdate())); },
     R"({"success":true,"qr_balance":4,"scan_balance":90})", R"({"success":false,"message":"code_expired"})",
     kCodesAndWallet},
    {"deleteCode", [] { settleTask(S::deleteCode("dev", "ORG1-00042", "ORG1")); }, R"({"success":true})",
     R"({"success":false,"message":"forbidden"})", kCodesAndWallet},
    {"expireCode", [] { settleTask(S::expireCode("dev", "ORG1-00042", "ORG1")); },
     R"({"success":true,"scans_refunded":8})", R"({"success":false,"message":"not_expired"})", kCodesAndWallet},
    {"toggleCodeStatus",
     [] { settleTask(S::toggleCodeStatus("dev", "ORG1-00042", "ORG1")); },
     R"({"success":true,"new_status":"paused"})",
     R"({"success":false,"message":"code_expired"})",
     {QStringLiteral("org_codes")}},
    {"scanCodeCounted", [] { settleTask(S::scanCode("dev", "ORG1-00042", "ORG1")); },
     R"({"result":"success","scan_count":6})", R"({"result":"paused"})", kCodesAndWallet},
    // A scan past the code's date expires it on the backend, with a refund.
    {"scanCodeExpired", [] { settleTask(S::scanCode("dev", "ORG1-00042", "ORG1")); }, R"({"result":"expired"})",
     R"({"result":"device_limit_reached"})", kCodesAndWallet},
};

// ProCache is reached only through static calls here, so its entries outlive a test; the
// destructor clears them so no later test starts with this suite's entries.
class CacheChanges : public BackendClientTest, public ::testing::WithParamInterface<ChangeRow> {
protected:
    // Runs before every row, so each row starts with all five entries present.
    CacheChanges() { fillCache(); }
    ~CacheChanges() override { ProCache::clear(); }

    static void fillCache()
    {
        // Clearing first leaves exactly the keys of kAllKeys, each holding 1, whatever an earlier
        // test left behind.
        ProCache::clear();
        for (const QString& key : kAllKeys)
            ProCache::put(key, 1);
    }
    static QStringList cachedKeys()
    {
        // A key counts as kept when ProCache::get<int> for it tests true.
        QStringList kept;
        for (const QString& key : kAllKeys)
            if (ProCache::get<int>(key))
                kept << key;
        return kept;
    }
    static QStringList allBut(const QStringList& gone)
    {
        // For example, with gone = {org_codes}, this gives {wallet, wallet_tx, members,
        // notifications}.
        QStringList kept = kAllKeys;
        for (const QString& key : gone)
            kept.removeAll(key);
        return kept;
    }
};

TEST_P(CacheChanges, AnAcceptedChangeDropsWhatItMadeStaleAndARefusedOneNothing)
{
    const ChangeRow& row = GetParam();
    // The replies are queued one per call, in this order: refused, accepted, then a 503.
    server.enqueue(Reply::json(ordered_json::parse(row.refused)));
    row.call();
    // One request shows that the call reached the server, so a full cache afterwards comes from
    // the refusal and not from a call that never went out.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(cachedKeys(), kAllKeys) << "a refused change dropped an entry";

    // The accepted change runs against the full cache that the refusal left.
    server.enqueue(Reply::json(ordered_json::parse(row.accepted)));
    row.call();
    EXPECT_EQ(cachedKeys(), allBut(row.stale));

    // Nor does a reply that is no answer (a proxy's error page).
    fillCache();
    // A plain-text 503 body is not JSON, so it can count neither as an acceptance nor as a
    // refusal.
    server.enqueue(Reply::text(QByteArrayLiteral("down"), "text/plain", 503));
    row.call();
    EXPECT_EQ(cachedKeys(), kAllKeys);
}

// Each instance is named after its row, for example
// Changes/CacheChanges.AnAcceptedChange…/updateCode.
INSTANTIATE_TEST_SUITE_P(Changes, CacheChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeRow>& info) { return std::string(info.param.name); });

// What each notification of a change made elsewhere drops, and which of them
// moved the balance an open wallet shows.
TEST(CacheChangeNotifications, EachTypeDropsWhatItMadeStale)
{
    // A notification type, the keys its change drops, and whether isBalanceEvent is true for it.
    const struct {
        const char* type;
        QStringList stale;
        bool balance;
    } cases[] = {
        {"balance_added", {QStringLiteral("wallet"), QStringLiteral("wallet_tx")}, true},
        {"balance_deducted", {QStringLiteral("wallet"), QStringLiteral("wallet_tx")}, true},
        {"wallet_low", {QStringLiteral("wallet"), QStringLiteral("wallet_tx")}, true},
        {"scan_refund", kCodesAndWallet, true},
        {"qr_deleted", kCodesAndWallet, true},
        {"qr_scanned", kCodesAndWallet, false},
        {"qr_limit_reached", kCodesAndWallet, false},
        {"login_failed", {}, false},
        {"purchase_rejected", {}, false},
    };
    for (const auto& c : cases) {
        const QString type = QString::fromLatin1(c.type);
        // A type that gives no change is compared as an empty list, so login_failed and
        // purchase_rejected pass either with no change or with a change that drops nothing.
        const std::optional<OrgChange> change = ProCacheChanges::forNotification(type);
        EXPECT_EQ(change ? ProCacheChanges::keysOf(*change) : QStringList(), c.stale) << c.type;
        EXPECT_EQ(ProCacheChanges::isBalanceEvent(type), c.balance) << c.type;
    }
}

} // namespace

} // namespace lumora_test_unit_backendclient_cache_changes_test
