#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QTest>
#include <QWidget>

#include "core/app_localizations.h"
#include "support/event_wait.h"
#include "support/ui_window.h"
#include "widgets/common/custom_snack_bar.h"

// A small root window with the English table, a creator step mounted as a page
// and the overlays it opens found by name.
class CreatorStepsTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
    }

    template <typename W>
    W* mount(W* step)
    {
        nav->pushAndForget(step);
        QCoreApplication::processEvents();
        return step;
    }

    QWidget* overlay(const char* name) const
    {
        for (QWidget* w : host->contents())
            if (w->objectName() == QLatin1String(name))
                return w;
        return nullptr;
    }

    // Waits for an overlay of this name to be shown.
    QWidget* waitForOverlay(const char* name) const
    {
        (void)QTest::qWaitFor([&] { return overlay(name) != nullptr; }, kEventWaitMs);
        return overlay(name);
    }
};
