/*
 * Base fixture for creator GUI tests on the small test window. SetUp selects the English table,
 * registers the app routes and installs a file chooser that hands back whatever chosenFile holds
 * when a pick runs; TearDown dismisses any toast and removes the chooser before the window goes.
 * push() creates a QRCreatorScreen, pushes it on the navigator and keeps it in creator, a QPointer
 * that turns null once the page is destroyed, which tests use to see the creator close. waitIdle()
 * polls until the creator is alive and not rendering.
 */
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <memory>

#include "app/app_routes.h"
#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "screens/create/qr_creator_screen.h"
#include "support/event_wait.h"
#include "support/ui_window.h"
#include "widgets/common/custom_snack_bar.h"

// A creator pushed on the small test window, with a stand-in picture picker.
class CreatorPageTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        registerAppRoutes(); // the pages the creator opens by route
        // The lambda reads chosenFile at each pick, so tests set it before triggering one.
        PlatformImagePicker::setFileChooser([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            co_return chosenFile;
        });
    }
    void TearDown() override
    {
        // Dismissing the toast keeps one test's message out of the next; the chooser is removed
        // because its lambda captures this fixture.
        CustomSnackBar::dismissCurrent();
        PlatformImagePicker::setFileChooser(nullptr);
        UiWindowTest::TearDown();
    }

    QRCreatorScreen* push(QRCreatorParams params = {})
    {
        auto* page = new QRCreatorScreen(std::move(params));
        nav->pushAndForget(page);
        // Lets the pushed page lay out and start before it is used.
        QCoreApplication::processEvents();
        creator = page;
        return page;
    }

    // A creator at the design step with a payload, its first preview rendered.
    QRCreatorScreen* pushAtDesign(const QString& payload)
    {
        QRCreatorScreen* c = push();
        // Confirms a "url" payload, which moves the creator to the design step and starts its
        // first render.
        c->onPayloadConfirmed(QStringLiteral("url"), payload);
        waitIdle();
        return c;
    }

    void waitIdle()
    {
        // A null creator keeps this waiting until the timeout, so it fails rather than passing.
        ASSERT_TRUE(QTest::qWaitFor([this] { return creator && !creator->state().isRendering; }, kEventWaitMs));
        QCoreApplication::processEvents();
    }

    // Paths are built from the compile-time LUMORA_FIXTURES_DIR directory.
    static QString fixture(const char* name) { return QStringLiteral(LUMORA_FIXTURES_DIR "/") + QLatin1String(name); }
    static QByteArray readFixture(const char* name)
    {
        QFile f(fixture(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    std::optional<QString> chosenFile;
    QPointer<QRCreatorScreen> creator;
};
