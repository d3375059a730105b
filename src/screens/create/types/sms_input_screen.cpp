/*
 * Builds the SMS input screen, where a phone field and a message field together make up an SMS
 * payload. A capacity row shows whether that payload fits a QR code at the chosen error-correction
 * level. Both text listeners call refresh, which replaces the limit label and flags the card when
 * the phone is invalid or the payload is over the limit. Tapping the limit label opens the
 * correction dialog, whose choice updates m_level and refreshes again. buildInputContent places
 * the fields that initializeScreen made, so initializeScreen has to run first.
 */
#include "screens/create/types/sms_input_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/payload/link_payloads.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/input_form_parts.h"
#include "screens/create/types/phone_input_screen.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/detailed_correction_dialog.h"
#include "widgets/common/qr_limit_label.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

} // namespace

SmsQRInputScreen::SmsQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

QString SmsQRInputScreen::buildPayload(const QString& phone, const QString& message)
{
    // Both parts are trimmed first, so whitespace-only fields give an empty payload, and the limit
    // check then measures an empty string.
    const QString p = phone.trimmed();
    const QString m = message.trimmed();
    if (p.isEmpty() && m.isEmpty())
        return QString();
    // With only a message given, kPlaceholderPhone is used as the number. Phone "  +1555 " with
    // message "hi" gives SmsPayload::build("+1555", "hi").
    return SmsPayload::build(p.isEmpty() ? kPlaceholderPhone : p, m);
}

void SmsQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options phone;
    phone.label = loc("smsPhoneNumber");
    phone.hint = loc("smsPhoneNumberHint");
    phone.icon = MaterialIcon::phone;
    phone.keyboardType = Qt::ImhDialableCharactersOnly;
    phone.inputFormatters = {PhoneQRInputScreen::phoneCharactersOnly()};
    phone.maxLength = kPhoneMaxLength;
    phone.isRequired = true;
    // m_live stays false while the prefill runs, so pre-filled text shows no error under the
    // field; only later edits are checked live.
    phone.validator = [this](const QString& text) -> std::optional<QString> {
        if (m_live && !text.isEmpty() && !isValidPhone(text))
            return loc("smsPhoneInvalid");
        return std::nullopt;
    };
    // Submitting the phone field moves focus to the message field, the next input in the card.
    phone.onSubmitted = [this] { m_message->setFocus(Qt::TabFocusReason); };
    m_phone = new UnifiedQRTextField(phone);
    m_phone->setObjectName(QStringLiteral("smsPhoneField"));

    UnifiedQRTextField::Options message;
    message.label = loc("smsMessage");
    message.hint = loc("smsMessageHint");
    message.icon = MaterialIcon::message;
    message.maxLines = 4;
    // The message limit depends on the mode in force at initialization; the phone limit is the
    // same in both modes.
    message.maxLength = smartMode() ? kSmartMessageMaxLength : kMessageMaxLength;
    message.isRequired = true;
    m_message = new UnifiedQRTextField(message);
    m_message->setObjectName(QStringLiteral("smsMessageField"));

    if (initialData()) {
        const auto text = [this](const char* key) {
            const QVariant v = initialData()->value(QString::fromLatin1(key));
            return v.isNull() ? QString() : v.toString();
        };
        m_phone->setText(text("phone"));
        m_message->setText(text("message"));
    }
    m_live = true;
    connect(m_phone, &UnifiedQRTextField::textChanged, this, [this](const QString& text) {
        // Empty text counts as valid, so the card is not flagged before a number is typed;
        // validateInput handles the empty case.
        m_phoneValid = text.isEmpty() || isValidPhone(text);
        refresh();
    });
    connect(m_message, &UnifiedQRTextField::textChanged, this, [this] { refresh(); });
}

QString SmsQRInputScreen::totalContent() const
{
    // Until initializeScreen has made the fields, this gives an empty string.
    return m_phone ? buildPayload(m_phone->text(), m_message->text()) : QString();
}

QRLimitInfo SmsQRInputScreen::currentLimitInfo() const { return QRLimits::getLimitInfo(totalContent(), m_level); }

bool SmsQRInputScreen::validateInput()
{
    // The order decides which toast shows: blank phone, then invalid phone, then blank message,
    // and only the first failure is reported.
    if (!isNotEmpty(m_phone->text())) {
        CustomSnackBar::showError(this, loc("smsEnterPhone"));
        return false;
    }
    if (!isValidPhone(m_phone->text())) {
        CustomSnackBar::showError(this, loc("smsPhoneInvalid"));
        return false;
    }
    if (!isNotEmpty(m_message->text())) {
        CustomSnackBar::showError(this, loc("fieldRequired"));
        return false;
    }
    return true;
}

QString SmsQRInputScreen::getFormattedData() const { return totalContent(); }

QString SmsQRInputScreen::getTypeTitle() const { return loc("smsQRTitle"); }

QList<UnifiedQRTextField*> SmsQRInputScreen::clearableControllers() const { return {m_phone, m_message}; }

QCoro::Task<> SmsQRInputScreen::showCorrectionDialog()
{
    // The screen may be destroyed while the dialog is awaited; the QPointer is then null, and the
    // coroutine stops before touching any member.
    QPointer<SmsQRInputScreen> self(this);
    QCoro::Task<std::optional<ErrorCorrectionLevel>> dialog =
        DetailedCorrectionDialog::show(this, m_level, totalContent());
    const std::optional<ErrorCorrectionLevel> chosen = co_await std::move(dialog);
    if (!self)
        co_return;
    // Cancelling, or picking the level already in use, leaves m_level unchanged and skips the
    // refresh.
    if (chosen && *chosen != m_level) {
        m_level = *chosen;
        refresh();
    }
}

QWidget* SmsQRInputScreen::buildInputContent(QWidget*, const ThemeData&)
{
    if (!m_card) {
        m_card = new InputCard();
        QVBoxLayout* column = m_card->column();
        column->setSpacing(0);
        m_capacityRow = new QWidget();
        m_capacityRow->setObjectName(QStringLiteral("capacityRow"));
        m_capacityLayout = new QHBoxLayout(m_capacityRow);
        m_capacityLayout->setContentsMargins(0, 0, 0, 12);
        m_totalLabel = new QLabel();
        m_totalLabel->setObjectName(QStringLiteral("totalContentLabel"));
        m_capacityLayout->addWidget(m_totalLabel, 1);
        column->addWidget(m_capacityRow);
        column->addWidget(m_phone);
        column->addSpacing(12);
        column->addWidget(m_message);
    }
    refresh();
    return m_card;
}

void SmsQRInputScreen::refresh()
{
    if (!m_card)
        return;
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    const QRLimitInfo info = currentLimitInfo();

    // The capacity row appears once either field holds any text, even text that trimming would
    // turn into an empty payload.
    const bool anyText = !m_phone->text().isEmpty() || !m_message->text().isEmpty();
    m_capacityRow->setVisible(anyText);
    m_totalLabel->setText(loc("totalContent"));
    ResponsiveText::bodyMedium(this, cs.onSurface, 600).applyTo(m_totalLabel);
    // The label is an immutable picture of one verdict: a new one per change.
    if (m_limitLabel) {
        m_capacityLayout->removeWidget(m_limitLabel);
        m_limitLabel->hide();
        m_limitLabel->deleteLater(); // it may be running its own tap handler
    }
    m_limitLabel = new QRLimitLabel(info, [this] { [[maybe_unused]] QCoro::Task<> task = showCorrectionDialog(); }, {});
    m_limitLabel->setObjectName(QStringLiteral("limitLabel"));
    m_capacityLayout->addWidget(m_limitLabel, 0, Qt::AlignVCenter);

    // The card's problem look covers both an invalid phone and a payload over the limit at the
    // current level.
    const bool problem = !m_phoneValid || !info.isWithinLimit;
    m_card->applyTheme(theme, problem);
}
