#pragma once

#include <QString>

#include "screens/create/types/base_qr_input_screen.h"

class InputCard;
class InputInfoBox;

// The links of the social and messaging kinds.
namespace SocialPayload {

// The localization keys of a kind: title, field label, field hint ("app"
// for every id outside the table).
struct Keys {
    QString title;
    QString label;
    QString hint;
};
Keys keysOf(const QString& kind);
// Whether the id is one of the 25 named kinds (anything else is the app kind).
bool isKnownKind(const QString& kind);
// The payload of a kind from the main text and the WhatsApp message.
QString build(const QString& kind, const QString& value, const QString& message);
// The localization key of the validation error, "" when the input can be encoded.
QString check(const QString& kind, const QString& value);

} // namespace SocialPayload

// The one input screen of the 26 social and messaging kinds, told its kind.
class SocialQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    SocialQRInputScreen(QString kind, QRInputScreenArgs args, QWidget* parent = nullptr);

    static int valueMaxLength(bool smart) { return smart ? 500 : 300; }

    QString kind() const { return m_kind; }
    UnifiedQRTextField* valueField() const { return m_value; }
    UnifiedQRTextField* messageField() const { return m_message; }
    InputInfoBox* descriptionBox() const { return m_description; }
    QString formattedData() const { return getFormattedData(); }
    bool validate() { return validateInput(); }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    QString m_kind;
    UnifiedQRTextField* m_value = nullptr;
    UnifiedQRTextField* m_message = nullptr;
    InputCard* m_card = nullptr;
    InputInfoBox* m_description = nullptr;
};
