/*
 * Builds the form and payload for four business kinds from one screen class: a review link, a chat
 * catalogue link, a payment link and a wallet payment URI. BusinessPayload holds the pure string
 * rules, and the screen only feeds them the field texts, the chosen coin and the kind.
 * initializeScreen() makes the value, extra and scheme fields once and wires each text change to
 * rebuild(). buildInputContent() creates the card on the first build and afterwards only restyles
 * it and switches which fields show. Any kind id that is not matched falls back to the wallet
 * behaviour, in both the keys and the payload.
 */
#include "screens/create/types/business_input_screen.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/uri_component.h"
#include "qr/payload/wallet_schemes.h"
#include "screens/create/types/input_card.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

// Link hosts of the outside services.
const QString kReviewLink = QStringLiteral("https://search.google.com/local/writereview?placeid=");
const QString kWhatsappHost = QStringLiteral("https://wa.me");
const QString kPaypalHost = QStringLiteral("https://paypal.me");

// Keeps ASCII digits only and drops spaces, signs and brackets, so "+1 (555) 010" gives "1555010".
QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

// Trims, then removes a single leading @, so " @@shop " gives "@shop".
QString stripAt(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('@')) ? t.mid(1) : t;
}

// Localisation keys for one kind; buildInputContent() also appends Desc to the title key to get
// the description text.
struct KindKeys {
    const char* title;
    const char* label;
    const char* hint;
};

// Any kind that is not matched gets the wallet keys, the same fallback build() uses.
KindKeys keysOf(const QString& kind)
{
    if (kind == QLatin1String("googleReview"))
        return {"qrTypeGoogleReview", "gReviewLabel", "gReviewHint"};
    if (kind == QLatin1String("whatsappShop"))
        return {"qrTypeWhatsappShop", "waShopLabel", "waShopHint"};
    if (kind == QLatin1String("payment"))
        return {"qrTypePayment", "payLinkLabel", "payLinkHint"};
    return {"qrTypeWallet", "walletAddressLabel", "walletAddressHint"};
}

} // namespace

// --- payload ---------------------------------------------------------------

QStringList BusinessPayload::coins()
{
    QStringList out;
    for (const auto& [coin, scheme] : walletCoinSchemes())
        out << coin;
    return out;
}

QString BusinessPayload::walletScheme(const QString& coin, const QString& typedScheme)
{
    // The typed scheme is trimmed, loses every character other than letters, digits, + . and -,
    // and is lower-cased, so " My_Pay! " gives "mypay". An empty result means there is no scheme.
    if (coin == QLatin1String("custom")) {
        static const QRegularExpression kOther(QStringLiteral("[^A-Za-z0-9+.\\-]"));
        QString s = typedScheme.trimmed();
        s.remove(kOther);
        return s.toLower();
    }
    for (const auto& [c, scheme] : walletCoinSchemes())
        if (c == coin)
            return scheme;
    return QString();
}

bool BusinessPayload::hasUriScheme(const QString& text)
{
    // The first character must be a letter and a colon must follow the allowed characters, so
    // "ethereum:0xab" matches but "0xab" and "1a:" do not.
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return kScheme.match(text).hasMatch();
}

QString BusinessPayload::build(const QString& kind, const QString& value, const QString& extra, const QString& coin,
                               const QString& typedScheme)
{
    const QString t = value.trimmed();
    // A value that UrlPayload::hasWebScheme accepts is kept whole; anything else is treated as a
    // place id and appended to the review link.
    if (kind == QLatin1String("googleReview"))
        return UrlPayload::hasWebScheme(t) ? t : kReviewLink + t;
    if (kind == QLatin1String("whatsappShop")) {
        // Both parts keep only their digits. With a product id the link uses the /p/ path, with
        // the product before the number; without one it uses /c/. For example, number "+44 20 7"
        // and product "12a" give the host followed by /p/12/44207.
        const QString number = digitsOf(t);
        const QString product = digitsOf(extra.trimmed());
        if (!product.isEmpty())
            return kWhatsappHost + QStringLiteral("/p/") + product + QLatin1Char('/') + number;
        return kWhatsappHost + QStringLiteral("/c/") + number;
    }
    // A web link is kept as it is; otherwise a single leading @ is removed, so "@shop" and "shop"
    // give the same link.
    if (kind == QLatin1String("payment"))
        return UrlPayload::hasWebScheme(t) ? t : kPaypalHost + QLatin1Char('/') + stripAt(t);
    // wallet, and every other id
    if (hasUriScheme(t))
        return t;
    // A value that already starts with a scheme was returned above unchanged, so a pasted URI does
    // not get a second scheme. Without a resolved scheme the bare address is the payload and the
    // amount is dropped.
    const QString s = walletScheme(coin, typedScheme);
    if (s.isEmpty())
        return t;
    QString out = s + QLatin1Char(':') + t;
    // The trimmed amount goes through UriComponent::encode as one query value. For example, custom
    // scheme "xyz", address "abc" and amount "1.5" give a payload that starts with
    // "xyz:abc?amount=".
    const QString amount = extra.trimmed();
    if (!amount.isEmpty())
        out += QStringLiteral("?amount=") + UriComponent::encode(amount);
    return out;
}

// --- screen ----------------------------------------------------------------

BusinessQRInputScreen::BusinessQRInputScreen(QString kind, QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
    , m_kind(std::move(kind))
{
}

QString BusinessQRInputScreen::walletScheme() const
{
    // Before initializeScreen() the scheme field does not exist, so the typed scheme counts as
    // empty.
    return BusinessPayload::walletScheme(m_coin, m_scheme ? m_scheme->text() : QString());
}

void BusinessQRInputScreen::setCoin(const QString& coin)
{
    // An id outside coins() falls back to bitcoin. The combo box is moved only when it shows a
    // different entry, and its handler also compares with m_coin, so the two do not call each
    // other in a loop. rebuild() then refreshes the visibility of the scheme and amount fields.
    m_coin = BusinessPayload::coins().contains(coin) ? coin : QStringLiteral("bitcoin");
    if (m_coinBox) {
        const int index = m_coinBox->findData(m_coin);
        if (index >= 0 && m_coinBox->currentIndex() != index)
            m_coinBox->setCurrentIndex(index);
    }
    rebuild();
}

void BusinessQRInputScreen::initializeScreen()
{
    const KindKeys keys = keysOf(m_kind);
    UnifiedQRTextField::Options value;
    value.label = loc(keys.label);
    value.hint = loc(keys.hint);
    value.maxLength = valueMaxLength(smartMode());
    value.isRequired = true;
    if (m_kind == QLatin1String("googleReview")) {
        value.icon = MaterialIcon::star;
    } else if (m_kind == QLatin1String("whatsappShop")) {
        value.icon = BrandIcons::byKind(m_kind).value_or(IconGlyph{}).codePoint;
        value.iconFontFamily = BrandIcons::fontFamily();
        value.keyboardType = Qt::ImhDialableCharactersOnly;
    } else if (m_kind == QLatin1String("payment")) {
        value.icon = MaterialIcon::payments;
    } else {
        value.icon = MaterialIcon::accountBalanceWallet;
    }
    m_value = new UnifiedQRTextField(value);
    m_value->setObjectName(QStringLiteral("valueField"));

    // The second field is the product id for the chat kind and the amount for the other kinds;
    // buildInputContent() hides it where it has no use.
    UnifiedQRTextField::Options extra;
    extra.maxLength = kExtraMaxLength;
    if (m_kind == QLatin1String("whatsappShop")) {
        extra.label = loc("waShopProductLabel");
        extra.hint = loc("waShopProductHint");
        extra.icon = MaterialIcon::localOffer;
        extra.keyboardType = Qt::ImhDigitsOnly;
    } else {
        extra.label = loc("walletAmountLabel");
        extra.hint = loc("walletAmountHint");
        extra.icon = MaterialIcon::looksOne;
        extra.keyboardType = Qt::ImhFormattedNumbersOnly;
    }
    m_extra = new UnifiedQRTextField(extra);
    m_extra->setObjectName(QStringLiteral("extraField"));

    // The scheme field is made for every kind but is shown only for the wallet's custom coin.
    UnifiedQRTextField::Options scheme;
    scheme.label = loc("walletSchemeLabel");
    scheme.hint = loc("walletSchemeHint");
    scheme.icon = MaterialIcon::code;
    scheme.maxLength = kSchemeMaxLength;
    m_scheme = new UnifiedQRTextField(scheme);
    m_scheme->setObjectName(QStringLiteral("schemeField"));

    // The prefill reads value, extra, scheme and coin. A missing or null entry gives empty text,
    // and a coin outside coins() keeps the default. The coin is assigned directly rather than
    // through setCoin(), so no rebuild runs during initialisation.
    if (initialData()) {
        auto text = [this](const char* key) {
            const QVariant v = initialData()->value(QString::fromLatin1(key));
            return v.isNull() ? QString() : v.toString();
        };
        m_value->setText(text("value"));
        m_extra->setText(text("extra"));
        m_scheme->setText(text("scheme"));
        const QString coin = text("coin");
        if (BusinessPayload::coins().contains(coin))
            m_coin = coin;
    }
    // These listeners are connected after the prefill. From then on each edit rebuilds the page,
    // which re-evaluates which fields are visible.
    for (UnifiedQRTextField* f : {m_value, m_extra, m_scheme})
        connect(f, &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
}

bool BusinessQRInputScreen::validateInput()
{
    if (!isNotEmpty(m_value->text())) {
        CustomSnackBar::showError(this, loc("fieldRequired"));
        return false;
    }
    // The shop's chat link is built from the number's digits; without any it would open nothing.
    if (m_kind == QLatin1String("whatsappShop") && digitsOf(m_value->text()).isEmpty()) {
        CustomSnackBar::showError(this, loc("phoneInvalid"));
        return false;
    }
    return true;
}

QString BusinessQRInputScreen::getFormattedData() const
{
    // Before initializeScreen() there are no fields, so the payload is empty.
    if (!m_value)
        return QString();
    return BusinessPayload::build(m_kind, m_value->text(), m_extra->text(), m_coin, m_scheme->text());
}

QString BusinessQRInputScreen::getTypeTitle() const { return loc(keysOf(m_kind).title); }

QList<UnifiedQRTextField*> BusinessQRInputScreen::clearableControllers() const { return {m_value, m_extra, m_scheme}; }

QWidget* BusinessQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    const ColorScheme& cs = theme.colorScheme;
    // The card and its widgets are made on the first build only, and the same card is returned
    // each time. The page therefore keeps it, and the typed text survives theme and language
    // rebuilds.
    if (!m_card) {
        m_card = new InputCard();
        QVBoxLayout* column = m_card->column();
        if (isWallet()) {
            m_coinRow = new QWidget();
            auto* coinColumn = new QVBoxLayout(m_coinRow);
            coinColumn->setContentsMargins(0, 0, 0, 0);
            coinColumn->setSpacing(4);
            m_coinLabel = new QLabel(m_coinRow);
            m_coinLabel->setObjectName(QStringLiteral("coinLabel"));
            auto* row = new QHBoxLayout();
            row->setSpacing(8);
            m_coinIcon = new QLabel(m_coinRow);
            m_coinBox = new QComboBox(m_coinRow);
            m_coinBox->setObjectName(QStringLiteral("coinPicker"));
            m_coinBox->setMinimumHeight(44);
            m_coinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            for (const QString& coin : BusinessPayload::coins())
                m_coinBox->addItem(loc(QStringLiteral("walletCoin_") + coin), coin);
            // The coin is selected before the handler is connected, so this selection does not
            // reach setCoin(). A coin not found in the list selects the first entry.
            m_coinBox->setCurrentIndex(std::max(0, int(m_coinBox->findData(m_coin))));
            connect(m_coinBox, &QComboBox::currentIndexChanged, this, [this](int index) {
                const QString coin = index >= 0 ? m_coinBox->itemData(index).toString() : QString();
                if (coin != m_coin)
                    setCoin(coin.isEmpty() ? QStringLiteral("bitcoin") : coin);
            });
            row->addWidget(m_coinIcon, 0, Qt::AlignVCenter);
            row->addWidget(m_coinBox, 1);
            coinColumn->addWidget(m_coinLabel);
            coinColumn->addLayout(row);
            column->addWidget(m_coinRow);
        }
        column->addWidget(m_scheme); // shown only for the wallet's own scheme
        column->addWidget(m_value);
        column->addWidget(m_extra);
        m_description = new InputInfoBox();
        column->addWidget(m_description);
    }
    m_card->applyTheme(theme);
    if (isWallet()) {
        m_coinLabel->setText(loc("walletCoinLabel"));
        ResponsiveText::bodySmall(this, cs.onSurfaceVariant, 600).applyTo(m_coinLabel);
        m_coinIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::attachMoney, cs.primary, 22));
        m_coinIcon->setFixedSize(22, 22);
        // Palette only: the toolkit's own combo box keeps its arrow and popup.
        QPalette pal = m_coinBox->palette();
        pal.setColor(QPalette::Button, cs.surface);
        pal.setColor(QPalette::Base, cs.surface);
        pal.setColor(QPalette::Window, cs.surface);
        pal.setColor(QPalette::ButtonText, cs.onSurface);
        pal.setColor(QPalette::Text, cs.onSurface);
        pal.setColor(QPalette::WindowText, cs.onSurface);
        pal.setColor(QPalette::Highlight, atOpacity(cs.primary, 0.2));
        pal.setColor(QPalette::HighlightedText, cs.onSurface);
        m_coinBox->setPalette(pal);
        m_coinBox->view()->setPalette(pal);
        ResponsiveText::bodyLarge(this, cs.onSurface).applyTo(m_coinBox);
        // The scheme field shows only for the custom coin, and the amount only when a scheme
        // resolves, because build() drops the amount when there is no scheme.
        m_scheme->setVisible(m_coin == QLatin1String("custom"));
        m_extra->setVisible(!walletScheme().isEmpty());
    } else {
        m_scheme->setVisible(false);
        // Outside the wallet kind, the extra field shows only for the chat kind, as its product
        // id.
        m_extra->setVisible(m_kind == QLatin1String("whatsappShop"));
    }
    // The description key is the title key plus Desc, for example qrTypePaymentDesc for the
    // payment kind.
    m_description->set(theme, loc(QString::fromLatin1(keysOf(m_kind).title) + QStringLiteral("Desc")));
    return m_card;
}
