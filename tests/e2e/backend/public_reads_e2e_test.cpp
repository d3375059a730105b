// The program's own start-up clients against the local backend server: house
// ads with their icons, site settings, the organisation-section switch and the
// resolver link, on a fresh database served over real HTTP.
#include <QImage>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "config/backend_config.h"
#include "core/json.h"
#include "core/preferences.h"
#include "e2e/program_backend_test.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/resolver_url_service.h"
#include "support/png_bytes.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backend_public_reads_e2e_test {

namespace {

// Checks the reads the program makes at start-up against the local backend on a fresh database,
// once per driver: house ads with their icons, site settings, the organisation-section gate and
// the resolver link. Content is put in place through the backend's admin command line, then read
// back through AdminAdsService, ProGateService and ResolverUrlService as the program reads it. A
// last test, outside the fixture, starts the real server executable on a free port and reaches it
// only through environment variables. pngIcon gives the 16-pixel PNG whose bytes the media route
// must return unchanged.
QByteArray pngIcon()
{
    return solidPng(QSize(16, 16), QColor(0xFF2266AAu));
}

class PublicReads : public ProgramBackendTest {
protected:
    // Runs the admin command with --set-setting, printing stderr on a nonzero exit. An ASSERT in a
    // void helper returns only from the helper, so the calling test goes on after a failure here.
    void setSetting(const char* key, const char* value)
    {
        QString err;
        ASSERT_EQ(
            admin({QStringLiteral("--set-setting"), QString::fromLatin1(key), QString::fromUtf8(value)}, nullptr, &err),
            0)
            << err.toStdString();
    }
};

TEST_P(PublicReads, HouseAdsAddedByTheOperatorReachTheStripWithTheirIcon)
{
    const QByteArray icon = pngIcon();
    // The ad file for --add-ad holds content in two languages, sort order 3, active true and the
    // English icon as base64 PNG bytes.
    const QByteArray ad =
        R"({"content":{"en":{"text":"Visit us","link":"https://shop.example"},"ar":{"text":"زورونا","link":"https://shop.example/ar"}},"sort_order":3,"active":true,"icons":{"en":")"
        + icon.toBase64() + R"("}})";
    QString out;
    QString err;
    // On success the command prints the new ad's id, which is compared, trimmed, with the strip
    // row below.
    ASSERT_EQ(admin({QStringLiteral("--add-ad"), writeFile(QStringLiteral("ad.json"), ad)}, &out, &err), 0)
        << err.toStdString();

    waitForTask(AdminAdsService::instance().refresh());
    const QList<AdminAd> ads = AdminAdsService::instance().ads().value();
    ASSERT_EQ(ads.size(), 1);
    EXPECT_EQ(ads[0].id, out.trimmed());
    EXPECT_EQ(ads[0].sortOrder, 3);
    // The list was cached for the next start.
    EXPECT_TRUE(Preferences::instance().getString(AdminAdsService::kCacheKey).has_value());

    // The row is turned back into JSON text so that both languages' texts and the icon link can be
    // searched as strings.
    const std::string text = json::dump(ads[0].toJson()).toStdString();
    EXPECT_NE(text.find("Visit us"), std::string::npos);
    EXPECT_NE(text.find("زورونا"), std::string::npos);
    // The icon is a media link of this server; fetched as the strip fetches it
    // (no headers), it gives the stored picture back.
    const QRegularExpression link(QStringLiteral("\"icon\":\"(http[^\"]+/ad-icons/[^\"]+)\""));
    const QRegularExpressionMatch m = link.match(QString::fromStdString(text));
    ASSERT_TRUE(m.hasMatch()) << text;
    const HttpResult fetched = getUrl(m.captured(1));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, icon);
}

TEST_P(PublicReads, SettingsReadAsTheProgramReadsThem)
{
    struct Case {
        const char* key;
        QString expected;
    };
    // The values are those of a fresh database, compared as the raw text the server returns. The
    // resolver link is this server's URL plus /q/, and an unknown key gives an empty string.
    const Case cases[] = {
        {"pro_section", QStringLiteral(R"({"enabled":true})")},
        {"welcome_gift", QStringLiteral(R"({"qr":1,"scans":10})")},
        {"web_site", QStringLiteral(R"({"enabled":true,"message":""})")},
        {"lumorapro_resolver_url", m_server->publicUrl() + QStringLiteral("/q/")},
        {"no_such_setting", QString()},
    };
    for (const Case& c : cases) {
        const QString value = waitForTask(AdminAdsService::getSetting(QString::fromLatin1(c.key)));
        EXPECT_EQ(value, c.expected) << c.key;
    }
}

TEST_P(PublicReads, TheOperatorClosesAndReopensTheOrganisationSection)
{
    waitForTask(ProGateService::refresh());
    EXPECT_TRUE(ProGateService::isOpen());

    // Closed through the admin command, the gate reports closed after a refresh, and the closed
    // state is also stored in Preferences under pro_section_open_v1.
    setSetting("pro_section", R"({"enabled":false})");
    waitForTask(ProGateService::refresh());
    EXPECT_FALSE(ProGateService::isOpen());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("pro_section_open_v1")), std::optional<bool>(false));

    setSetting("pro_section", R"({"enabled":true})");
    waitForTask(ProGateService::refresh());
    EXPECT_TRUE(ProGateService::isOpen());
}

TEST_P(PublicReads, ResolverLinkComesFromTheServer)
{
    // init fetches the link, so url() is read only after the task has finished.
    waitForTask(ResolverUrlService::init());
    EXPECT_EQ(ResolverUrlService::url(), m_server->publicUrl() + QStringLiteral("/q/"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, PublicReads, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

// The built program finds a server named only by the environment: the real
// lumora-backend executable on a free port, and a child process of ours that
// takes its settings from the environment as the program does at start-up.
TEST(BackendEnvironment, TheRealServerIsReachedThroughTheEnvironmentAlone)
{
    // This test has its own temporary folder for the database and media and does not use the
    // fixture's server.
    QTemporaryDir dir;
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the server pick a free port, and the URL it listens on is read from its merged
    // output.
    server.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                  dir.filePath(QStringLiteral("db.sqlite")), QStringLiteral("--media"),
                  dir.filePath(QStringLiteral("media")), QStringLiteral("--anon-key"), QStringLiteral("env-key-31")});
    ASSERT_TRUE(server.waitForStarted());
    QString url;
    const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    // Output is accumulated across polls because the listening line may arrive in pieces. The wait
    // also ends if the server exits, and the next assert then fails and shows the output.
    ASSERT_TRUE(waitUntil([&] {
        output += server.readAll();
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(output));
        if (m.hasMatch())
            url = m.captured(1);
        return !url.isEmpty() || server.state() == QProcess::NotRunning;
    })) << output.toStdString();
    ASSERT_FALSE(url.isEmpty()) << output.toStdString();

    TempDataFolder data;
    // The variables are read once by applyEnvironment and removed right after, so the read below
    // reaches the server only through what the config kept.
    qputenv("LUMORA_BACKEND_URL", url.toUtf8());
    qputenv("LUMORA_BACKEND_ANON_KEY", "env-key-31");
    BackendConfig::applyEnvironment();
    qunsetenv("LUMORA_BACKEND_URL");
    qunsetenv("LUMORA_BACKEND_ANON_KEY");
    const QString value = waitForTask(AdminAdsService::getSetting(QStringLiteral("pro_section")));
    // The config is reset right after the read, so later tests do not keep this server's URL and
    // key.
    BackendConfig::reset();
    EXPECT_EQ(value, QStringLiteral(R"({"enabled":true})"));

    server.terminate();
    // The server is terminated and given up to 10 seconds to finish.
    EXPECT_TRUE(server.waitForFinished(10000));
}

} // namespace

} // namespace lumora_test_e2e_backend_public_reads_e2e_test
