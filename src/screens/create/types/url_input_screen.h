#pragma once

#include "screens/create/types/base_qr_input_screen.h"

class IconTextButton;
class InputCard;
class InputNoteBox;

// The input screen of a web link: one field, a button that puts a missing
// "https://" in front, and an error or hint box under the field.
class UrlQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 300;
    static constexpr int kSmartMaxLength = 500;

    explicit UrlQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // The link handed over for a field's text: trimmed, with "https://" in
    // front unless it already starts with http:// or https:// (any letter case).
    static QString formatUrl(const QString& text);
    // Whether a trimmed text already starts with a web scheme.
    static bool hasWebScheme(const QString& trimmed);
    // The link check of this screen: a web link once white space around it is trimmed.
    static bool isLink(const QString& text);

    UnifiedQRTextField* field() const { return m_field; }
    IconTextButton* addHttpsButton() const { return m_addHttps; }
    InputNoteBox* noteBox() const { return m_note; }
    bool isInputValid() const { return m_valid; }

    void addHttps();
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
    IconTextButton* m_addHttps = nullptr;
    InputNoteBox* m_note = nullptr;
    bool m_valid = true;
    bool m_live = false; // the live check starts after the prefill
};
