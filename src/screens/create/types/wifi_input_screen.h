#pragma once

#include <QAbstractButton>

#include "screens/create/types/base_qr_input_screen.h"

class FieldBox;
class InputCard;
class QComboBox;
class QLabel;
class QLineEdit;

// A small on/off switch drawn as a track and a thumb.
class InputToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit InputToggleSwitch(QWidget* parent = nullptr);
    void setColors(const QColor& on, const QColor& off, const QColor& thumbOn, const QColor& thumbOff);
    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_on, m_off, m_thumb, m_thumbOff;
};

// The input screen of a wireless network: name, password, security type and
// hidden flag, giving the network-join payload "WIFI:T:..;S:..;P:..;H:..;;".
class WifiQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 32;
    static constexpr int kPasswordMaxLength = 63;
    // Stands for the name in the live payload while the field is empty.
    static inline const QString kPlaceholderName = QStringLiteral("WiFi");

    explicit WifiQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // A name or password with the characters that delimit the payload's
    // fields ("\", ";", ",", ":" and '"') escaped by a backslash, so a reader
    // takes the whole value back.
    static QString escapeValue(const QString& value);
    // The payload of a form (name and password are trimmed here); the
    // placeholder name stands in for an empty name when a password is given.
    static QString buildPayload(const QString& security, const QString& name, const QString& password, bool hidden);

    UnifiedQRTextField* nameField() const { return m_name; }
    QLineEdit* passwordEdit() const { return m_password; }
    QAbstractButton* visibilityButton() const;
    QAbstractButton* passwordClearButton() const;
    QComboBox* securitySelector() const { return m_security; }
    InputToggleSwitch* hiddenSwitch() const { return m_hiddenSwitch; }
    QString securityWord() const { return m_securityWord; }
    bool isHidden() const { return m_hidden; }
    bool isPasswordShown() const { return m_passwordShown; }
    QString payload() const { return getFormattedData(); }

    void setSecurityWord(const QString& word);
    void setHiddenNetwork(bool hidden);
    void togglePasswordShown();

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    // The name field; the password field is a plain field and is emptied by clearExtraState().
    QList<UnifiedQRTextField*> clearableControllers() const override;
    void clearExtraState() override;

private:
    void clearPassword();
    void refresh();

    UnifiedQRTextField* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    FieldBox* m_passwordBox = nullptr;
    QAbstractButton* m_visibility = nullptr;
    QAbstractButton* m_clearPassword = nullptr;
    FieldBox* m_securityBox = nullptr;
    QComboBox* m_security = nullptr;
    QAbstractButton* m_securityArrow = nullptr;
    InputToggleSwitch* m_hiddenSwitch = nullptr;
    QLabel* m_hiddenTitle = nullptr;
    QLabel* m_hiddenDesc = nullptr;
    QLabel* m_infoIcon = nullptr;
    QLabel* m_infoText = nullptr;
    InputCard* m_card = nullptr;
    QString m_securityWord = QStringLiteral("WPA");
    bool m_hidden = false;
    bool m_passwordShown = false;
};
