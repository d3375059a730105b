#pragma once

#include <QCoroTask>

#include "qr/render/qr_limits.h"
#include "screens/create/types/base_qr_input_screen.h"

class InputCard;
class QLabel;
class QRLimitLabel;
class QHBoxLayout;

// The input screen of a text message: a phone number and a message, giving
// "sms:" number "?body=" encoded message. It shows a live capacity label at
// an error-correction level the user picks in the correction dialog; that
// level only serves the label and is not part of the payload.
class SmsQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    static constexpr int kPhoneMaxLength = 20;
    static constexpr int kMessageMaxLength = 160;
    static constexpr int kSmartMessageMaxLength = 500;
    // Stands for the number in the live payload while the field is empty.
    static inline const QString kPlaceholderPhone = QStringLiteral("+1234567890");

    explicit SmsQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // The payload of a number and a message as typed (both are trimmed here):
    // empty when both are empty; the number is written as typed, the message
    // URI-component encoded after "?body=" and left out when empty.
    static QString buildPayload(const QString& phone, const QString& message);

    UnifiedQRTextField* phoneField() const { return m_phone; }
    UnifiedQRTextField* messageField() const { return m_message; }
    QWidget* capacityRow() const { return m_capacityRow; }
    QRLimitLabel* limitLabel() const { return m_limitLabel; }
    InputCard* card() const { return m_card; }
    bool isPhoneValid() const { return m_phoneValid; }
    ErrorCorrectionLevel capacityLevel() const { return m_level; }
    QString payload() const { return getFormattedData(); }
    QRLimitInfo currentLimitInfo() const;

    // Opens the correction dialog and takes the level it returns.
    QCoro::Task<> showCorrectionDialog();

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    QString totalContent() const;
    void refresh();

    UnifiedQRTextField* m_phone = nullptr;
    UnifiedQRTextField* m_message = nullptr;
    InputCard* m_card = nullptr;
    QWidget* m_capacityRow = nullptr;
    QHBoxLayout* m_capacityLayout = nullptr;
    QLabel* m_totalLabel = nullptr;
    QRLimitLabel* m_limitLabel = nullptr;
    bool m_phoneValid = true;
    bool m_live = false;
    ErrorCorrectionLevel m_level = ErrorCorrectionLevel::M;
};
