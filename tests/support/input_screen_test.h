#pragma once

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <gtest/gtest.h>
#include <optional>

#include "app/startup.h"
#include "core/app_localizations.h"
#include "screens/create/types/qr_types.h"
#include "support/ui_window.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

// A small root window with a page stack on which content-type input screens
// are opened through the type registry, as the creator opens them; records
// what a screen hands over.
class InputScreenTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        static const bool fontsLoaded = [] {
            Startup::loadFonts(); // the brand marks, as the program loads them at start
            return true;
        }();
        Q_UNUSED(fontsLoaded);
        AppLocalizations::selectTable(QStringLiteral("en"));
        CustomSnackBar::dismissCurrent();
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        AppLocalizations::selectTable(QStringLiteral("en"));
        window->setLayoutDirection(Qt::LeftToRight);
        UiWindowTest::TearDown();
    }

    // Builds the registry's screen of `id`, pushes and shows it; null when the
    // kind is unknown or its screen is not of type S.
    template <typename S>
    S* open(const QString& id, bool smart = false, std::optional<QVariantMap> initial = std::nullopt)
    {
        QRInputScreenArgs args;
        args.onQRGenerated = [this](const QString& payload, const QRTemplate& tpl) {
            ++handedCount;
            handed = payload;
            handedTemplateId = tpl.id;
        };
        args.smartMode = smart;
        args.creatorFlow = true;
        args.initialData = std::move(initial);
        for (const QRTypeInfo& type : QRTypes::getAvailableTypes()) {
            if (type.id != id)
                continue;
            BaseQRInputScreen* screen = type.builder(args);
            auto* typed = qobject_cast<S*>(screen);
            if (!typed) {
                delete screen;
                return nullptr;
            }
            nav->pushAndForget(typed);
            QCoreApplication::processEvents();
            return typed;
        }
        return nullptr;
    }
    template <typename S>
    S* open(const char* id, bool smart = false, std::optional<QVariantMap> initial = std::nullopt)
    {
        return open<S>(QString::fromLatin1(id), smart, std::move(initial));
    }

    // Confirms and gives the toast shown (empty when none).
    QString confirmAndToast(BaseQRInputScreen* screen)
    {
        CustomSnackBar::dismissCurrent();
        QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        return CustomSnackBar::currentToastMessage();
    }

    static QString toast() { return CustomSnackBar::currentToastMessage(); }
    static QString tr(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

    // Types into a field as a user does, key by key (the field's filters and limits apply).
    static void type(UnifiedQRTextField* field, const QString& text)
    {
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), text);
    }

    int handedCount = 0;
    QString handed;
    QString handedTemplateId;
};
