#pragma once

#include <QString>
#include <QStringList>

#include "screens/create/types/base_qr_input_screen.h"

class InputCard;
class InputInfoBox;
class QComboBox;
class QLabel;

// The links of the business kinds: a review link, a WhatsApp catalogue link,
// a payment link and a wallet payment URI.
namespace BusinessPayload {

// The coins of the wallet kind, in menu order.
QStringList coins();
// The scheme of a coin: for "custom" the typed scheme trimmed, reduced to
// A-Z a-z 0-9 + . - and lower-cased; "" for "other" and unknown coins.
QString walletScheme(const QString& coin, const QString& typedScheme);
// Whether the text begins with a URI scheme and ":" (^[A-Za-z][A-Za-z0-9+.-]*:).
bool hasUriScheme(const QString& text);
// The payload of a kind ("googleReview", "whatsappShop", "payment"; every
// other id builds a wallet URI) from the main text, the second text (product
// or amount), the coin and the typed scheme.
QString build(const QString& kind, const QString& value, const QString& extra, const QString& coin,
              const QString& typedScheme);

} // namespace BusinessPayload

// The one input screen of the four business kinds, told its kind.
class BusinessQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    BusinessQRInputScreen(QString kind, QRInputScreenArgs args, QWidget* parent = nullptr);

    static int valueMaxLength(bool smart) { return smart ? 500 : 300; }
    static constexpr int kExtraMaxLength = 24;
    static constexpr int kSchemeMaxLength = 24;

    QString kind() const { return m_kind; }
    QString coin() const { return m_coin; }
    void setCoin(const QString& coin);
    QString walletScheme() const;

    UnifiedQRTextField* valueField() const { return m_value; }
    UnifiedQRTextField* extraField() const { return m_extra; }
    UnifiedQRTextField* schemeField() const { return m_scheme; }
    QComboBox* coinPicker() const { return m_coinBox; }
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
    bool isWallet() const { return m_kind == QLatin1String("wallet"); }

    QString m_kind;
    QString m_coin = QStringLiteral("bitcoin");
    UnifiedQRTextField* m_value = nullptr;
    UnifiedQRTextField* m_extra = nullptr;
    UnifiedQRTextField* m_scheme = nullptr;
    InputCard* m_card = nullptr;
    QWidget* m_coinRow = nullptr;
    QLabel* m_coinLabel = nullptr;
    QLabel* m_coinIcon = nullptr;
    QComboBox* m_coinBox = nullptr;
    InputInfoBox* m_description = nullptr;
};
