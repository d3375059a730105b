#pragma once

#include "screens/create/types/base_qr_input_screen.h"
#include "widgets/common/field_input.h"

class IconTextButton;
class InputCard;
class InputNoteBox;

// The input screen of a phone number: one field that takes only digits, "+",
// "-", white space and round brackets, a button that puts a missing "+" in
// front, and an error box while the number is invalid. The payload is a
// "tel:" link with the number in international form.
class PhoneQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20; // in both modes

    explicit PhoneQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // The number without white space, "-", "(" and ")".
    static QString stripSeparators(const QString& text);
    // "tel:" and the trimmed number without separators, "+" put in front when missing.
    static QString formatPhone(const QString& text);
    // The input filter of phone fields: keeps digits, "+", "-", white space, "(" and ")".
    static FieldInput::Formatter phoneCharactersOnly();

    UnifiedQRTextField* field() const { return m_field; }
    IconTextButton* addPlusButton() const { return m_addPlus; }
    InputNoteBox* errorBox() const { return m_error; }
    bool isInputValid() const { return m_valid; }

    void addPlus();
    QString payload() const { return getFormattedData(); }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    void refresh();

    UnifiedQRTextField* m_field = nullptr;
    InputCard* m_card = nullptr;
    IconTextButton* m_addPlus = nullptr;
    InputNoteBox* m_error = nullptr;
    QWidget* m_errorArea = nullptr;
    bool m_valid = true;
    bool m_live = false;
};
