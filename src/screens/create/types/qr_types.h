#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "qr/render/icon_badge_renderer.h"
#include "screens/create/types/base_qr_input_screen.h"

class QWidget;

// Which kind of input screen serves a content type.
enum class QRTypeGroup {
    own, // a screen of its own (text, link, e-mail ...)
    business, // the business-kinds screen, told its kind
    social, // the social-kinds screen, told its kind
};

// One content type of the registry.
struct QRTypeInfo {
    using Builder = std::function<BaseQRInputScreen*(QRInputScreenArgs args)>;

    // The content type's key (lower camel case), stored with every created code.
    QString id;
    // The localization key of the title.
    QString titleKey;
    QRTypeGroup group = QRTypeGroup::own;
    IconGlyph icon;
    // Makes a new input screen, set up and ready to push, handing every
    // argument on unchanged. The caller owns the screen.
    Builder builder;

    // The title in the current language, looked up at each call. `context` is
    // the widget asking (the lookup does not depend on it today).
    QString title(const QWidget* context = nullptr) const;
};

// The one list of the 39 content types the program can encode.
class QRTypes {
public:
    QRTypes() = delete;

    static constexpr int kCount = 39;

    // A new list of all entries, in menu order; nothing is shared between calls.
    static QList<QRTypeInfo> getAvailableTypes();

private:
    static QRTypeInfo business(const QString& kind, const QString& titleKey, IconGlyph icon);
    static QRTypeInfo social(const QString& kind, const QString& titleKey, IconGlyph icon);
};
