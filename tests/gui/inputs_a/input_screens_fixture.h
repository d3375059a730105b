/*
 * Provides a GoogleTest fixture on a root window that builds an input screen by its registry id,
 * pushes it onto the window's navigator and records each payload the screen hands over through its
 * callback. A test opens a screen and edits it. It then calls confirmAndToast, which clicks
 * confirm and returns the toast text, and reads handedCount and handed. The English table is
 * selected on set-up and tear-down so that tr() gives the English strings the screens show.
 */
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/uikit/ui_window.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/qr_types/qr_types.h"

// Opens registry screens on a small root window and records what they hand over.
class InputScreensTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first so the window and nav exist. The toast is dismissed so one
        // left from a previous test is not read.
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        CustomSnackBar::dismissCurrent();
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        AppLocalizations::selectTable(QStringLiteral("en"));
        // Tests may switch the window to right to left; resetting it before the base tear-down
        // lets the next test start left to right.
        window->setLayoutDirection(Qt::LeftToRight);
        UiWindowTest::TearDown();
    }

    // The registry's screen of a kind, pushed and shown.
    template <class Screen>
    Screen* open(const char* id, bool smart = false, std::optional<QVariantMap> initialData = std::nullopt)
    {
        QRInputScreenArgs args;
        // Counts every hand-over and keeps only the last payload; the template is ignored.
        args.onQRGenerated = [this](const QString& payload, const QRTemplate&) {
            ++handedCount;
            handed = payload;
        };
        args.smartMode = smart;
        // Every screen opened here runs in the creator flow.
        args.creatorFlow = true;
        args.initialData = std::move(initialData);
        for (const QRTypeInfo& type : QRTypes::getAvailableTypes()) {
            if (type.id != QLatin1String(id))
                continue;
            // qobject_cast yields null when the registry builds a different class for this id, and
            // open then returns null without pushing anything.
            auto* screen = qobject_cast<Screen*>(type.builder(args));
            if (!screen)
                return nullptr;
            nav->pushAndForget(screen);
            // Processing events lets the pushed screen show and lay out before the test interacts
            // with it.
            QCoreApplication::processEvents();
            return screen;
        }
        // An id that is not in the registry also returns null, so tests assert the pointer first.
        return nullptr;
    }

    // Confirms and gives the toast shown (empty when none).
    QString confirmAndToast(BaseQRInputScreen* screen)
    {
        // Dismissing first means the returned text can only come from this confirm; an empty
        // string means no toast was shown.
        CustomSnackBar::dismissCurrent();
        QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        return CustomSnackBar::currentToastMessage();
    }

    // Looks the key up in the selected table, which is English here.
    static QString tr(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

    // Types into a field as a user would, key by key.
    static void type(UnifiedQRTextField* field, const QString& text) { QTest::keyClicks(field->editor(), text); }

    int handedCount = 0;
    QString handed;
};
