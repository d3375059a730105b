/*
 * Builds the e-mail form: initializeScreen creates the address, subject and body fields,
 * buildInputContent places them under a heading in one InputCard, and the static helpers turn the
 * texts into a mailto link. initializeScreen has to run first, because the card adds the field
 * pointers it created and refresh reads them. Every text change calls refresh, which updates the
 * heading's visibility and the card's error border. Address changes also recompute m_addressValid
 * first. formattedData calls liveContent, which calls buildPayload, which hands the work to
 * MailtoPayload::build.
 */
#include "screens/create/types/email_input_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/payload/link_payloads.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/input_form_parts.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

} // namespace

EmailQRInputScreen::EmailQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

QString EmailQRInputScreen::buildPayload(const QString& address, const QString& subject, const QString& body)
{
    return MailtoPayload::build(address, subject, body);
}

QString EmailQRInputScreen::liveContent(const QString& address, const QString& subject, const QString& body)
{
    // Only the address is trimmed here; subject and body are trimmed only for the emptiness test
    // and go on as typed. For example, address "  " and subject "Hi" give a = "", so the
    // placeholder address is used with subject "Hi".
    const QString a = address.trimmed();
    if (a.isEmpty() && subject.trimmed().isEmpty() && body.trimmed().isEmpty())
        return QString();
    // The placeholder keeps the live preview a complete mailto link before any address is typed.
    return buildPayload(a.isEmpty() ? kPlaceholderAddress : a, subject, body);
}

QString EmailQRInputScreen::formattedData(const QString& address, const QString& subject, const QString& body)
{
    const QString live = liveContent(address, subject, body);
    // An all-empty form still hands over the bare scheme "mailto:" rather than an empty string.
    return live.isEmpty() ? QStringLiteral("mailto:") : live;
}

void EmailQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options address;
    address.label = loc("emailAddress");
    address.hint = loc("emailAddressHint");
    address.icon = MaterialIcon::email;
    address.keyboardType = Qt::ImhEmailCharactersOnly;
    address.maxLength = emailLimit();
    address.isRequired = true;
    // While m_live is false, as during the prefill below, the validator reports nothing. Empty
    // text also passes here, because the required check is done in validateInput.
    address.validator = [this](const QString& text) -> std::optional<QString> {
        if (m_live && !text.isEmpty() && !isValidEmail(text))
            return loc("emailInvalid");
        return std::nullopt;
    };
    // The lambda reads m_subject when Enter is pressed, so it does not matter that the subject
    // field is created after this line.
    address.onSubmitted = [this] { m_subject->setFocus(Qt::TabFocusReason); };
    m_address = new UnifiedQRTextField(address);
    m_address->setObjectName(QStringLiteral("email_field"));

    UnifiedQRTextField::Options subject;
    subject.label = loc("emailSubject");
    subject.hint = loc("emailSubjectHint");
    subject.icon = MaterialIcon::fontDownload;
    subject.maxLength = subjectLimit();
    subject.onSubmitted = [this] { m_body->setFocus(Qt::TabFocusReason); };
    m_subject = new UnifiedQRTextField(subject);
    m_subject->setObjectName(QStringLiteral("subject_field"));

    UnifiedQRTextField::Options body;
    body.label = loc("emailBody");
    body.hint = loc("emailBodyHint");
    body.icon = MaterialIcon::message;
    body.maxLines = 3;
    body.maxLength = bodyLimit();
    m_body = new UnifiedQRTextField(body);
    m_body->setObjectName(QStringLiteral("body_field"));

    // Prefill reads the keys "email", "subject" and "body". A missing or null value becomes an
    // empty string.
    if (initialData()) {
        const auto text = [this](const char* key) {
            const QVariant v = initialData()->value(QString::fromLatin1(key));
            return v.isNull() ? QString() : v.toString();
        };
        m_address->setText(text("email"));
        m_subject->setText(text("subject"));
        m_body->setText(text("body"));
    }
    // The flag and the connections are set only after the prefill, so setting the initial texts
    // neither reports validator errors nor triggers refresh.
    m_live = true;
    connect(m_address, &UnifiedQRTextField::textChanged, this, [this](const QString& text) {
        // An empty address counts as valid, so the card shows no error border until something
        // wrong is typed.
        m_addressValid = text.isEmpty() || isValidEmail(text);
        refresh();
    });
    connect(m_subject, &UnifiedQRTextField::textChanged, this, [this] { refresh(); });
    connect(m_body, &UnifiedQRTextField::textChanged, this, [this] { refresh(); });
}

bool EmailQRInputScreen::validateInput()
{
    // The required check runs before the format check. Each failure shows its own snackbar and
    // returns at once.
    if (!isNotEmpty(m_address->text())) {
        CustomSnackBar::showError(this, loc("emailEnterAddress"));
        return false;
    }
    if (!isValidEmail(m_address->text())) {
        CustomSnackBar::showError(this, loc("emailInvalidAddress"));
        return false;
    }
    return true;
}

QString EmailQRInputScreen::getFormattedData() const
{
    // Before initializeScreen has created the fields, the payload is empty.
    return m_address ? formattedData(m_address->text(), m_subject->text(), m_body->text()) : QString();
}

QString EmailQRInputScreen::getTypeTitle() const { return loc("emailQRTitle"); }

QList<UnifiedQRTextField*> EmailQRInputScreen::clearableControllers() const { return {m_address, m_subject, m_body}; }

QWidget* EmailQRInputScreen::buildInputContent(QWidget*, const ThemeData&)
{
    // The card is built only once; later calls only refresh it. Adding the fields to the card's
    // column makes the card their parent.
    if (!m_card) {
        m_card = new InputCard();
        QVBoxLayout* column = m_card->column();
        column->setSpacing(12);
        m_heading = new QLabel();
        m_heading->setObjectName(QStringLiteral("totalContentLabel"));
        column->addWidget(m_heading);
        column->addWidget(m_address);
        column->addWidget(m_subject);
        column->addWidget(m_body);
    }
    refresh();
    return m_card;
}

void EmailQRInputScreen::refresh()
{
    // refresh can be reached from text changes before the card exists, and there is nothing to
    // update then.
    if (!m_card)
        return;
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    m_heading->setText(loc("totalContent"));
    ResponsiveText::bodyMedium(this, cs.onSurface, 600).applyTo(m_heading);
    // The heading shows as soon as any field holds text, untrimmed, so even a single space shows
    // it.
    m_heading->setVisible(!m_address->text().isEmpty() || !m_subject->text().isEmpty() || !m_body->text().isEmpty());
    // An invalid address switches the card's border to the error colour.
    m_card->applyTheme(theme, !m_addressValid);
}
