#pragma once

// A root window like the program's (page stack, overlay host, theme) whose
// context carries a session object, a scripted backend the session talks to,
// and a fake realtime client; the main menu stand-in is the home page.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "providers/smart_account_provider.h"
#include "providers/theme_provider.h"
#include "screens/org/smart_account_screen.h"
#include "services/app/deep_link_service.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/pro_gate_service.h"
#include "support/backend_client_test.h"
#include "support/event_wait.h"
#include "support/fake_realtime_client.h"
#include "support/scoped_override.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/custom_snack_bar.h"

class OrgScreenTest : public BackendClientTest {
protected:
    void SetUp() override
    {
        AccountSlotService::resetForTesting();
        ProGateService::resetForTesting();
        DeepLinkService::consume();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav, 1);
        host = new OverlayHost(window.get());
        theme = new ThemeProvider(window.get());
        session = new SmartAccountProvider(window.get());
        session->useDeviceCode(QStringLiteral("dev-gui-000111"));
        new AppContext(window.get(), theme, nullptr, nullptr, session, nav, host);
        home = new QLabel(QStringLiteral("home"));
        nav->setHome(home);
        window->resize(900, 700);
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        host->closeAll();
        window.reset();
        QCoreApplication::processEvents();
        DeepLinkService::consume();
        AccountSlotService::resetForTesting();
        ProGateService::resetForTesting();
    }

    // The scripted backend's answer to an owner's sign-in to "Acme" (org 77),
    // with any further keys.
    static ordered_json ownerSignInReply(const ordered_json& extra = ordered_json::object(),
                                         const char* orgCode = "ACME0001")
    {
        ordered_json reply{
            {"success", true}, {"step", "admin_login"}, {"org_code", orgCode}, {"org_name", "Acme"},
            {"role", "admin"}, {"org_id", "77"},        {"org_key", "key-77"}, {"session_token", "owner-token"}};
        for (const auto& [key, value] : extra.items())
            reply[key] = value;
        return reply;
    }

    // The overlays on show whose content has this object name.
    QList<QWidget*> overlaysNamed(const QString& name) const
    {
        QList<QWidget*> out;
        for (QWidget* w : host->contents())
            if (w->objectName() == name)
                out << w;
        return out;
    }

    // The realtime channel removes this device from organisation `orgId`: the
    // session ends, as when an administrator removes the member.
    void kickOut(const char* orgId = "77")
    {
        RealtimeChange removed;
        removed.event = QStringLiteral("DELETE");
        removed.table = QStringLiteral("members");
        removed.oldRecord = {{"device_code", json::toStd(session->deviceCode().value_or(QString()))},
                             {"account_id", orgId}};
        realtime->push(QStringLiteral("org_members_") + QLatin1String(orgId), removed);
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    OverlayHost* host = nullptr;
    ThemeProvider* theme = nullptr;
    SmartAccountProvider* session = nullptr;
    QLabel* home = nullptr;
    FakeRealtimeClient* realtime = nullptr;
    ScopedOverride<std::function<RealtimeClient*(QObject*)>> factory{
        SmartAccountProvider::realtimeFactory, [this](QObject* parent) -> RealtimeClient* {
            realtime = new FakeRealtimeClient(parent);
            return realtime;
        }};
};

// The same window with the organisation's sign-in screen opened by route.
class OrgSignInTest : public OrgScreenTest {
protected:
    SmartAccountScreen* open()
    {
        nav->pushRoute(PageRoutes::organisation);
        auto* screen = qobject_cast<SmartAccountScreen*>(nav->top());
        // The screen has looked at the session after its first frame. The
        // session is idle before that too, so the wait is for a call queued
        // after the screen's own first-frame call to have run.
        if (screen) {
            bool pastFirstFrame = false;
            QTimer::singleShot(0, screen, [&pastFirstFrame] { pastFirstFrame = true; });
            EXPECT_TRUE(QTest::qWaitFor([&] { return pastFirstFrame; }, kEventWaitMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return session->step() == AccountAuthStep::idle; }, kEventWaitMs));
        }
        return screen;
    }
    template <typename T = QPushButton>
    static T* child(QWidget* parent, const char* name)
    {
        return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
};
