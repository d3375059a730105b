/*
 * Each test points the current backend configuration at this fixture's own test server and resets
 * the ads service and image loader singletons on both sides of the test, so no cached list or
 * picture carries over. TearDown closes any open snack bar before the base window is torn down,
 * and restores the default backend configuration only after the singletons are reset. The static
 * helpers build backend rows and the reply bodies the console path returns. adminActions reads
 * back the requests the server recorded.
 */
#pragma once

// A root window like the application's with the backend settings pointed at a
// test server, for the house-ads tab and the ad editor.
#include <QCoreApplication>

#include "config/backend_config.h"
#include "models/admin_ad.h"
#include "services/backend/admin_ads_service.h"
#include "services/files/network_image_loader.h"
#include "support/test_http_server.h"
#include "support/ui_window.h"
#include "widgets/common/custom_snack_bar.h"

class ConsoleAdsWindowTest : public UiWindowTest {
protected:
    // Requests to this path carry a JSON body with an "action" key, which adminActions collects.
    static inline const QString kAdminPath = QStringLiteral("/functions/v1/admin_ads");
    // The path the strip tests route the active-ads list to, apart from the console path.
    static inline const QString kActiveAdsPath = QStringLiteral("/rest/v1/admin_ads");

    void SetUp() override
    {
        UiWindowTest::SetUp();
        // Starts from the defaults and changes only the address and the key, then installs the
        // result before either singleton is reset.
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
        AdminAdsService::instance().resetForTesting();
        NetworkImageLoader::instance().reset();
    }

    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
        AdminAdsService::instance().resetForTesting();
        NetworkImageLoader::instance().reset();
        BackendConfig::reset();
    }

    // One backend row of a house ad.
    static ordered_json adRow(const QString& id, bool active, const ordered_json& content, int sortOrder = 0)
    {
        // ordered_json keeps the keys in this order; `content` goes in unchanged, so an empty
        // object gives an ad with no languages.
        ordered_json row = ordered_json::object();
        row["id"] = id.toStdString();
        row["sort_order"] = sortOrder;
        row["active"] = active;
        row["content"] = content;
        return row;
    }
    static TestHttpServer::Reply listReply(const ordered_json& rows)
    {
        // The list wraps the rows under "ads" next to a true "success"; an empty array gives the
        // empty list rather than a failure.
        return TestHttpServer::Reply::json({{"success", true}, {"ads", rows}});
    }
    static TestHttpServer::Reply successReply(bool success)
    {
        return TestHttpServer::Reply::json({{"success", success}});
    }
    // The "action" of every console request so far.
    QStringList adminActions() const
    {
        QStringList actions;
        // Requests come in the order the server recorded them; one without an "action" key adds an
        // empty string.
        for (const TestHttpServer::Request& r : server.requestsTo(kAdminPath))
            actions << QString::fromStdString(r.json().value("action", std::string()));
        return actions;
    }

    TestHttpServer server;
};
