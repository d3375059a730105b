/*
 * Builds the Wi-Fi network screen: a network name field, a password field with show and clear
 * buttons, a security selector and a hidden-network switch, whose values WifiPayload turns into
 * the payload. The screen's state lives in m_securityWord, m_hidden and m_passwordShown. Every
 * setter changes that state first and then calls refresh, which redraws the widgets from the state
 * and the current theme. Widgets are created in initializeScreen and buildInputContent, and
 * refresh returns early until the card exists. InputToggleSwitch is the small painted switch used
 * for the hidden flag.
 */
#include "screens/create/types/wifi_input_screen.h"
#include "qr/payload/wifi_payload.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/input_form_parts.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/field_box.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

// The entries of the security selector: text key and security word.
const std::pair<const char*, const char*> kSecurityEntries[] = {
    {"wifiSecurityWPA", "WPA"},
    {"wifiSecurityWEP", "WEP"},
    {"wifiSecurityNone", "nopass"},
};

} // namespace

// A checkable, fixed-size button that paints itself as a pill-shaped track with a round thumb; its
// colours come from setColors.
InputToggleSwitch::InputToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InputToggleSwitch::setColors(const QColor& on, const QColor& off, const QColor& thumbOn, const QColor& thumbOff)
{
    m_on = on;
    m_off = off;
    m_thumb = thumbOn;
    m_thumbOff = thumbOff;
    update();
}

void InputToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Worked numbers for a 40 by 24 widget: the track is 38 by 18 at (1, 3) and the thumb is 14
    // across at y 5. Checked in a left-to-right layout the thumb sits at x 23; unchecked, at x 3.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? m_on : m_off);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = track.height() - 4;
    // Checked puts the thumb at the trailing end, which is the left edge in a right-to-left
    // layout.
    const bool atEnd = isChecked() != (layoutDirection() == Qt::RightToLeft);
    const double x = atEnd ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(isChecked() ? m_thumb : m_thumbOff);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

WifiQRInputScreen::WifiQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

QString WifiQRInputScreen::escapeValue(const QString& value) { return WifiPayload::escape(value); }

QString WifiQRInputScreen::buildPayload(const QString& security, const QString& name, const QString& password,
                                        bool hidden)
{
    const QString n = name.trimmed();
    const QString p = password.trimmed();
    // Both texts are trimmed, the password included. A password typed without a name is paired
    // with kPlaceholderName, and two empty texts leave the name empty.
    const QString shownName = (n.isEmpty() && !p.isEmpty()) ? kPlaceholderName : n;
    return WifiPayload::build(WifiNetwork{security, shownName, p, hidden});
}

void WifiQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options name;
    name.label = loc("wifiNetworkName");
    name.hint = loc("wifiNetworkNameHint");
    name.icon = MaterialIcon::wifi;
    name.maxLength = kNameMaxLength;
    name.isRequired = true;
    // Enter in the name field moves focus to the password, and Enter in the password field drops
    // focus.
    name.onSubmitted = [this] { m_password->setFocus(Qt::TabFocusReason); };
    m_name = new UnifiedQRTextField(name);
    m_name->setObjectName(QStringLiteral("wifiNameField"));

    m_password = new QLineEdit();
    m_password->setObjectName(QStringLiteral("wifiPasswordField"));
    m_password->setFrame(false);
    m_password->setMaxLength(kPasswordMaxLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(m_password, &QLineEdit::returnPressed, m_password, [this] { m_password->clearFocus(); });

    if (initialData()) {
        const auto text = [this](const char* key) {
            const QVariant v = initialData()->value(QString::fromLatin1(key));
            return v.isNull() ? QString() : v.toString();
        };
        // Prefilled data uses the keys "ssid", "password", "security" and "hidden"; null values
        // leave the fields empty.
        m_name->setText(text("ssid"));
        m_password->setText(text("password"));
        const QVariant security = initialData()->value(QStringLiteral("security"));
        // A word from elsewhere is taken only when it is one the selector offers.
        const QString word = security.isNull() ? QStringLiteral("WPA") : security.toString();
        // A missing word and an unrecognized word both end as WPA.
        m_securityWord = WifiPayload::knownSecurity(word).value_or(QStringLiteral("WPA"));
        // An edited network keeps its hidden flag (a boolean or the payload's "true").
        const QVariant hidden = initialData()->value(QStringLiteral("hidden"));
        // Any other value, including a missing key, reads as not hidden, while "TRUE" and "True"
        // count as hidden.
        m_hidden = hidden.typeId() == QMetaType::Bool
            ? hidden.toBool()
            : hidden.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // These are connected after prefilling, so setting the initial texts does not trigger refresh.
    connect(m_name, &UnifiedQRTextField::textChanged, this, [this] { refresh(); });
    connect(m_password, &QLineEdit::textChanged, this, [this] { refresh(); });
}

QAbstractButton* WifiQRInputScreen::visibilityButton() const { return m_visibility; }
QAbstractButton* WifiQRInputScreen::passwordClearButton() const { return m_clearPassword; }

void WifiQRInputScreen::setSecurityWord(const QString& word)
{
    m_securityWord = word;
    refresh();
}

void WifiQRInputScreen::setHiddenNetwork(bool hidden)
{
    m_hidden = hidden;
    refresh();
}

void WifiQRInputScreen::togglePasswordShown()
{
    m_passwordShown = !m_passwordShown;
    refresh();
}

// Clearing also emits textChanged, whose handler refreshes as well, so the clear button hides and
// the box shows as unfilled.
void WifiQRInputScreen::clearPassword()
{
    m_password->clear();
    refresh();
}

bool WifiQRInputScreen::validateInput()
{
    if (!isNotEmpty(m_name->text())) {
        CustomSnackBar::showError(this, loc("wifiEnterNetworkName"));
        return false;
    }
    // The "nopass" word needs no password; WPA and WEP both require one.
    if (m_securityWord == QLatin1String("nopass"))
        return true;
    if (!isNotEmpty(m_password->text())) {
        CustomSnackBar::showError(this, loc("wifiEnterPassword"));
        return false;
    }
    return true;
}

QString WifiQRInputScreen::getFormattedData() const
{
    // Guards against calls made before initializeScreen has created the fields; the password field
    // is created in the same call as the name field.
    return m_name ? buildPayload(m_securityWord, m_name->text(), m_password->text(), m_hidden) : QString();
}

QString WifiQRInputScreen::getTypeTitle() const { return loc("wifiQRTitle"); }

// Only the name is a UnifiedQRTextField. The password is a plain QLineEdit and is cleared through
// clearExtraState instead.
QList<UnifiedQRTextField*> WifiQRInputScreen::clearableControllers() const { return {m_name}; }

void WifiQRInputScreen::clearExtraState()
{
    // The password comes second in the clearing order; security, the hidden
    // flag and the password visibility stay as they are.
    m_password->clear();
}

// The theme argument is unused, because refresh reads the theme from ScreenContext. Widgets are
// created on the first call only.
QWidget* WifiQRInputScreen::buildInputContent(QWidget*, const ThemeData&)
{
    if (!m_card) {
        m_card = new InputCard();
        QVBoxLayout* column = m_card->column();
        column->setSpacing(12);
        column->addWidget(m_name);

        m_passwordBox = new FieldBox();
        m_passwordBox->setObjectName(QStringLiteral("wifiPasswordBox"));
        m_passwordBox->setEditor(m_password, false);
        m_visibility = m_passwordBox->makeTrailingButton(QStringLiteral("visibilityButton"));
        m_clearPassword = m_passwordBox->makeTrailingButton(QStringLiteral("passwordClearButton"));
        connect(m_visibility, &QAbstractButton::clicked, this, &WifiQRInputScreen::togglePasswordShown);
        connect(m_clearPassword, &QAbstractButton::clicked, this, &WifiQRInputScreen::clearPassword);
        // The password hint shows as placeholder text only while the password box has focus.
        connect(m_passwordBox, &FieldBox::focusChanged, this, [this](bool focused) {
            m_password->setPlaceholderText(focused ? loc("wifiPasswordHint") : QString());
        });
        column->addWidget(m_passwordBox);

        m_security = new QComboBox();
        m_security->setObjectName(QStringLiteral("wifiSecuritySelector"));
        m_security->setFrame(false);
        // Item texts start empty and are filled, and re-localized, by refresh.
        for (const auto& [key, word] : kSecurityEntries)
            m_security->addItem(QString(), QString::fromLatin1(word));
        // activated fires only on a user's choice, so the setCurrentIndex call in refresh does not
        // feed back into setSecurityWord.
        connect(m_security, &QComboBox::activated, this,
                [this](int index) { setSecurityWord(m_security->itemData(index).toString()); });
        m_securityBox = new FieldBox();
        m_securityBox->setObjectName(QStringLiteral("wifiSecurityBox"));
        m_securityBox->setEditor(m_security, false);
        m_securityBox->setFilled(true);
        // The arrow button takes no focus and only opens the selector's popup.
        m_securityArrow = m_securityBox->makeTrailingButton(QStringLiteral("securityArrow"));
        m_securityArrow->setFocusPolicy(Qt::NoFocus);
        connect(m_securityArrow, &QAbstractButton::clicked, m_security, &QComboBox::showPopup);
        column->addWidget(m_securityBox);

        auto* hiddenRow = new QHBoxLayout();
        hiddenRow->setContentsMargins(4, 0, 0, 0);
        auto* hiddenTexts = new QVBoxLayout();
        hiddenTexts->setSpacing(2);
        m_hiddenTitle = new QLabel();
        m_hiddenDesc = new QLabel();
        m_hiddenDesc->setWordWrap(true);
        hiddenTexts->addWidget(m_hiddenTitle);
        hiddenTexts->addWidget(m_hiddenDesc);
        m_hiddenSwitch = new InputToggleSwitch();
        m_hiddenSwitch->setObjectName(QStringLiteral("wifiHiddenSwitch"));
        connect(m_hiddenSwitch, &QAbstractButton::toggled, this, &WifiQRInputScreen::setHiddenNetwork);
        hiddenRow->addLayout(hiddenTexts, 1);
        hiddenRow->addWidget(m_hiddenSwitch, 0, Qt::AlignVCenter);
        column->addLayout(hiddenRow);

        auto* infoRow = new QHBoxLayout();
        infoRow->setSpacing(8);
        infoRow->setContentsMargins(4, 0, 0, 0);
        m_infoIcon = new QLabel();
        m_infoText = new QLabel();
        m_infoText->setObjectName(QStringLiteral("wifiInfo"));
        m_infoText->setWordWrap(true);
        infoRow->addWidget(m_infoIcon, 0, Qt::AlignTop);
        infoRow->addWidget(m_infoText, 1);
        column->addLayout(infoRow);
    }
    refresh();
    return m_card;
}

void WifiQRInputScreen::refresh()
{
    if (!m_card)
        return;
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    m_card->applyTheme(theme);

    // Password field, drawn like the other fields.
    FieldBox::Look look;
    look.fill = cs.surface;
    look.border = atOpacity(cs.outline, 0.3);
    look.errorBorder = cs.error;
    look.focusedBorder = cs.primary;
    look.label = cs.onSurfaceVariant;
    look.focusedLabel = cs.primary;
    look.error = cs.error;
    const int iconPx = qRound(ResponsiveText::getResponsiveSize(this, 22));
    // Both boxes share one look. The editor's base is transparent so the box's own fill shows
    // through, and its text and placeholder take the theme colours.
    for (FieldBox* box : {m_passwordBox, m_securityBox}) {
        box->setLook(look);
        ResponsiveText::bodyLarge(this, cs.onSurface).applyTo(box->editor());
        QPalette pal = box->editor()->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Button, cs.surface);
        pal.setColor(QPalette::Text, cs.onSurface);
        pal.setColor(QPalette::ButtonText, cs.onSurface);
        pal.setColor(QPalette::PlaceholderText, cs.onSurfaceVariant);
        box->editor()->setPalette(pal);
    }
    m_passwordBox->setLabel(loc("wifiPassword"));
    m_passwordBox->setLeadingGlyph(MaterialIcon::lock, cs.primary, iconPx);
    // The filled state and the clear button both follow whether the password holds any text. The
    // echo mode, eye icon and tooltip follow m_passwordShown, with the tooltip naming the action a
    // click would take.
    m_passwordBox->setFilled(!m_password->text().isEmpty());
    m_password->setEchoMode(m_passwordShown ? QLineEdit::Normal : QLineEdit::Password);
    m_visibility->setIcon(MaterialIcon::icon(m_passwordShown ? MaterialIcon::visibilityOff : MaterialIcon::visibility,
                                             cs.onSurfaceVariant, 20));
    m_visibility->setToolTip(loc(m_passwordShown ? "hidePassword" : "showPassword"));
    m_clearPassword->setIcon(MaterialIcon::icon(MaterialIcon::clear, cs.onSurfaceVariant, 20));
    m_clearPassword->setToolTip(loc("clear"));
    m_clearPassword->setVisible(!m_password->text().isEmpty());

    // The box draws the frame; the selector itself is flat, its arrow a trailing button.
    m_security->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 0px;"
                                             " color: %1; }"
                                             "QComboBox::drop-down { border: none; width: 0px; }"
                                             "QComboBox::down-arrow { image: none; }")
                                  .arg(ControlStyle::cssColor(cs.onSurface)));
    m_securityArrow->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::keyboardArrowDown, cs.onSurfaceVariant, 22)));
    m_securityBox->setLabel(loc("wifiSecurityType"));
    m_securityBox->setLeadingGlyph(MaterialIcon::security, cs.primary, iconPx);
    // index stays -1 when m_securityWord matches no item data. setCurrentIndex(-1) then clears the
    // selection, so the combo box shows its placeholder text.
    int index = -1;
    for (int i = 0; i < m_security->count(); ++i) {
        // Item i was added from kSecurityEntries[i], so the same index gives its text key.
        m_security->setItemText(i, loc(kSecurityEntries[i].first));
        if (m_security->itemData(i).toString() == m_securityWord)
            index = i;
    }
    // A word from prefilled data that is none of the entries is shown as it stands.
    m_security->setPlaceholderText(m_securityWord);
    m_security->setCurrentIndex(index);

    m_hiddenTitle->setText(loc("wifiHiddenNetwork"));
    m_hiddenDesc->setText(loc("wifiHiddenNetworkDesc"));
    ResponsiveText::bodyLarge(this, cs.onSurface, 500).applyTo(m_hiddenTitle);
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(m_hiddenDesc);
    {
        // The blocker stops setChecked from emitting toggled, which would call setHiddenNetwork
        // and run refresh again from inside refresh.
        const QSignalBlocker block(m_hiddenSwitch);
        m_hiddenSwitch->setChecked(m_hidden);
    }
    m_hiddenSwitch->setColors(cs.primary, atOpacity(cs.onSurfaceVariant, 0.3), cs.onPrimary, cs.outline);

    // The pixmap is drawn at the widget's device pixel ratio, so the 18-pixel icon matches the
    // screen's density.
    m_infoIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::infoOutline, cs.primary, 18, devicePixelRatioF()));
    m_infoText->setText(loc("wifiQRInfo"));
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(m_infoText);
}
