#pragma once

// The program's main window against the harness's backend server: secrets in
// memory, the launch channel and pending deep links cleared, the organisation
// features unlocked. A test opens the window with showApp() once its own
// server-side set-up is done.
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/my_app.h"
#include "e2e/program_backend_test.h"
#include "platform/launch_channel.h"
#include "platform/secret_store.h"
#include "services/app/deep_link_service.h"
#include "support/event_wait.h"
#include "ui/navigator.h"
#include "widgets/common/custom_snack_bar.h"

class ProgramWindowTest : public ProgramBackendTest {
protected:
    void SetUp() override
    {
        ProgramBackendTest::SetUp();
        if (IsSkipped())
            return;
        SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
        LaunchChannel::instance().resetForTesting();
        DeepLinkService::consume();
        ProGateService::setLocal(true);
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        app.reset();
        LaunchChannel::instance().resetForTesting();
        ProgramBackendTest::TearDown();
    }

    // Opens the main window and waits until it is on the screen.
    void showApp()
    {
        app = std::make_unique<MyApp>(MyAppValues{});
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get(), kEventWaitMs));
    }

    QWidget* top() const { return app->navigator()->top(); }
    template <typename T = QPushButton>
    static T* child(QWidget* parent, const char* name)
    {
        return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<MyApp> app;
};
