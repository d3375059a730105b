#pragma once

#include "screens/create/types/base_qr_input_screen.h"

class InputCard;
class QLabel;

// The input screen of an e-mail: an address, an optional subject and an
// optional body, giving a "mailto:" link whose query carries the subject and
// the body as URI-component encoded parameters.
class EmailQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    static constexpr int kAddressMaxLength = 100;
    static constexpr int kSubjectMaxLength = 100;
    static constexpr int kSmartSubjectMaxLength = 150;
    static constexpr int kBodyMaxLength = 200;
    static constexpr int kSmartBodyMaxLength = 1000;
    // Stands for the address in the live payload while the field is empty.
    static inline const QString kPlaceholderAddress = QStringLiteral("name@example.com");

    explicit EmailQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // "mailto:" + address (never encoded), then "?subject=..&body=.." with the
    // empty parts left out. Every value is trimmed here; `address` is used as
    // given, so the live payload passes the placeholder for an empty one.
    static QString buildPayload(const QString& address, const QString& subject, const QString& body);
    // The live payload: empty when all three are empty; the placeholder
    // address stands in for an empty one.
    static QString liveContent(const QString& address, const QString& subject, const QString& body);
    // The payload handed over: the live payload, or "mailto:" for an empty form.
    static QString formattedData(const QString& address, const QString& subject, const QString& body);

    int emailLimit() const { return kAddressMaxLength; }
    int subjectLimit() const { return smartMode() ? kSmartSubjectMaxLength : kSubjectMaxLength; }
    int bodyLimit() const { return smartMode() ? kSmartBodyMaxLength : kBodyMaxLength; }

    UnifiedQRTextField* addressField() const { return m_address; }
    UnifiedQRTextField* subjectField() const { return m_subject; }
    UnifiedQRTextField* bodyField() const { return m_body; }
    QLabel* totalHeading() const { return m_heading; }
    InputCard* card() const { return m_card; }
    bool isAddressValid() const { return m_addressValid; }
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

    UnifiedQRTextField* m_address = nullptr;
    UnifiedQRTextField* m_subject = nullptr;
    UnifiedQRTextField* m_body = nullptr;
    InputCard* m_card = nullptr;
    QLabel* m_heading = nullptr;
    bool m_addressValid = true;
    bool m_live = false;
};
