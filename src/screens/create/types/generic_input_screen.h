#pragma once

#include "screens/create/types/base_qr_input_screen.h"

class InputCard;

// The stand-in input screen of a content type whose own form is not built
// yet: one required multi-line field whose trimmed text is the payload. It
// follows the full input-screen contract, so the registry stays complete.
class GenericInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    // `kind` is the content type's id; `titleKey` the localization key of its title.
    GenericInputScreen(QString kind, QString titleKey, QRInputScreenArgs args, QWidget* parent = nullptr);

    QString kind() const { return m_kind; }
    UnifiedQRTextField* field() const { return m_field; }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    QString m_kind;
    QString m_titleKey;
    InputCard* m_card = nullptr;
    UnifiedQRTextField* m_field = nullptr;
};
