#include "screens/create/types/phone_input_screen.h"

#include <QRegularExpression>

#include "qr/payload/link_payloads.h"

PhoneQRInputScreen::PhoneQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : SingleFieldInputScreen(SingleFieldKind::phone(), std::move(args), parent)
{
}

QString PhoneQRInputScreen::stripSeparators(const QString& text) { return TelPayload::stripSeparators(text); }

QString PhoneQRInputScreen::formatPhone(const QString& text) { return TelPayload::fromTyped(text); }

FieldInput::Formatter PhoneQRInputScreen::phoneCharactersOnly()
{
    return [](const QString&, const QString& newText) {
        static const QRegularExpression other(QStringLiteral("[^0-9+\\-\\s()]"));
        QString out = newText;
        out.remove(other);
        return out;
    };
}
