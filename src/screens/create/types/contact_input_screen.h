#pragma once

#include <QString>

#include "qr/payload/contact_payload.h"
#include "screens/create/types/base_qr_input_screen.h"

class InputCard;

// Input screen of the content type "contact": a person's name, phone, e-mail,
// organisation, job title, website, address and notes as a vCard 3.0 text.
class ContactQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    explicit ContactQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // Length limits (characters) in the regular and smart modes, in field order.
    static int maxLength(int fieldIndex, bool smartMode);

    ContactFields fields() const;
    UnifiedQRTextField* nameField() const { return m_fields[0]; }
    UnifiedQRTextField* phoneField() const { return m_fields[1]; }
    UnifiedQRTextField* emailField() const { return m_fields[2]; }
    UnifiedQRTextField* organizationField() const { return m_fields[3]; }
    UnifiedQRTextField* titleField() const { return m_fields[4]; }
    UnifiedQRTextField* websiteField() const { return m_fields[5]; }
    UnifiedQRTextField* addressField() const { return m_fields[6]; }
    UnifiedQRTextField* notesField() const { return m_fields[7]; }
    bool emailValid() const { return m_emailValid; }
    bool phoneValid() const { return m_phoneValid; }
    InputCard* card() const { return m_card; }

    // The live payload ("" while every field is empty).
    QString totalContent() const;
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
    UnifiedQRTextField* m_fields[8] = {};
    bool m_emailValid = true;
    bool m_phoneValid = true;
    InputCard* m_card = nullptr;
};
