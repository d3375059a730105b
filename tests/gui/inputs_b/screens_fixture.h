#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <deque>

#include "app/startup.h"
#include "core/app_localizations.h"
#include "gui/uikit/ui_window.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/qr_types/qr_types.h"

// A root window with a page stack; screens are made through the registry.
class InputsBTest : public UiWindowTest {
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
        UiWindowTest::TearDown();
    }

    // Builds the registry's screen of `id` and shows it.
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

    static QString toast() { return CustomSnackBar::currentToastMessage(); }
    static QString tr(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

    // Types into a field as a user does (the field's filters and limits apply).
    static void type(UnifiedQRTextField* field, const QString& text)
    {
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), text);
    }

    int handedCount = 0;
    QString handed;
    QString handedTemplateId;
};
