/*
 * Describes the screens that ask for a single text, a web link or a phone number, as
 * SingleFieldKind table rows, and runs one screen class off such a row. initializeScreen makes the
 * field and fills it from the pre-filled data. buildInputContent places the field in a card with
 * the optional mending button and a note. refresh keeps the button label and the note in step with
 * the text. The text listener sets m_valid, which refresh reads to choose between hint and error,
 * while validateInput checks the text again on confirm and reports through a snack bar.
 */
#include "screens/create/types/single_field_input_screen.h"

#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "qr/payload/link_payloads.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/input_form_parts.h"
#include "screens/create/types/phone_input_screen.h"
#include "screens/create/types/url_input_screen.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/icon_text_button.h"
#include "widgets/common/unified_qr_text_field.h"

// ---- the table --------------------------------------------------------------

SingleFieldKind SingleFieldKind::link()
{
    SingleFieldKind k;
    k.titleKey = QStringLiteral("urlQRTitle");
    k.labelKey = QStringLiteral("urlAddress");
    k.hintKey = QStringLiteral("urlAddressHint");
    k.icon = MaterialIcon::link;
    k.fieldName = QStringLiteral("urlField");
    k.prefillKey = QStringLiteral("url");
    k.keyboard = Qt::ImhUrlCharactersOnly;
    k.maxLength = UrlQRInputScreen::kMaxLength;
    k.smartMaxLength = UrlQRInputScreen::kSmartMaxLength;
    k.isValid = &UrlQRInputScreen::isLink;
    k.emptyErrorKey = QStringLiteral("urlEnterAddress");
    k.invalidErrorKey = QStringLiteral("urlInvalid");
    k.invalidMessageKey = QStringLiteral("urlInvalidMessage");
    k.payload = &UrlPayload::format;
    k.action = Action{MaterialIcon::lock, QStringLiteral("urlAddHttps"), QStringLiteral("addHttpsButton"),
                      [](const QString& text) -> std::optional<QString> {
                          const QString trimmed = text.trimmed();
                          if (trimmed.isEmpty() || UrlPayload::hasWebScheme(trimmed))
                              return std::nullopt;
                          return QStringLiteral("https://") + trimmed;
                      }};
    // Only the link row has a hint note, so its box switches between hint and error; the phone row
    // leaves the key empty and gets an error box that hides while the text is valid.
    k.hintNoteKey = QStringLiteral("urlInfo");
    return k;
}

SingleFieldKind SingleFieldKind::phone()
{
    SingleFieldKind k;
    k.titleKey = QStringLiteral("phoneQRTitle");
    k.labelKey = QStringLiteral("phoneNumber");
    k.hintKey = QStringLiteral("phoneNumberHint");
    k.icon = MaterialIcon::phone;
    k.fieldName = QStringLiteral("phoneField");
    k.prefillKey = QStringLiteral("phone");
    k.keyboard = Qt::ImhDialableCharactersOnly;
    k.filters = {PhoneQRInputScreen::phoneCharactersOnly()};
    k.maxLength = PhoneQRInputScreen::kMaxLength;
    k.smartMaxLength = PhoneQRInputScreen::kMaxLength;
    k.isValid = &QRValidationMixin::isValidPhone;
    k.emptyErrorKey = QStringLiteral("phoneEnterNumber");
    k.invalidErrorKey = QStringLiteral("phoneInvalid");
    k.invalidMessageKey = QStringLiteral("phoneInvalidMessage");
    k.payload = &TelPayload::fromTyped;
    k.action = Action{MaterialIcon::add, QStringLiteral("phoneAddPlus"), QStringLiteral("addPlusButton"),
                      [](const QString& text) -> std::optional<QString> {
                          const QString digits = TelPayload::stripSeparators(text);
                          if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')))
                              return std::nullopt;
                          return QStringLiteral("+") + digits;
                      }};
    return k;
}

// ---- the screen -------------------------------------------------------------

SingleFieldInputScreen::SingleFieldInputScreen(SingleFieldKind kind, QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
    , m_kind(std::move(kind))
{
}

void SingleFieldInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options options;
    options.label = loc(m_kind.labelKey);
    options.hint = loc(m_kind.hintKey);
    options.icon = m_kind.icon;
    options.keyboardType = m_kind.keyboard;
    options.inputFormatters = m_kind.filters;
    options.maxLines = m_kind.maxLines;
    // The limit is fixed when the field is made, so the mode in force at initialization decides
    // it.
    options.maxLength = smartMode() ? m_kind.smartMaxLength : m_kind.maxLength;
    options.isRequired = true;
    if (m_kind.isValid) {
        options.validator = [this](const QString& text) -> std::optional<QString> {
            // m_live is still false while the prefill below runs, so pre-filled text raises no
            // message under the field; empty text is left to the required flag and to the confirm
            // check.
            if (m_live && !text.isEmpty() && !accepts(text))
                return loc(m_kind.invalidMessageKey);
            return std::nullopt;
        };
    }
    m_field = new UnifiedQRTextField(options);
    m_field->setObjectName(m_kind.fieldName);
    if (initialData()) {
        const QVariant value = initialData()->value(m_kind.prefillKey);
        m_field->setText(value.isNull() ? QString() : value.toString());
    }
    m_live = true;
    if (m_kind.isValid) {
        connect(m_field, &UnifiedQRTextField::textChanged, this, [this](const QString& text) {
            // Empty text counts as valid here, so the error stays hidden until something is typed;
            // validateInput catches the empty case instead.
            m_valid = text.isEmpty() || accepts(text);
            refresh();
        });
    }
}

void SingleFieldInputScreen::applyAction()
{
    // applyAction is public and reachable through callers such as addPlus, so a row without an
    // action is handled here too, not only by the button being absent.
    if (!m_kind.action)
        return;
    if (const std::optional<QString> mended = m_kind.action->apply(m_field->text()))
        m_field->setText(*mended);
}

bool SingleFieldInputScreen::validateInput()
{
    const QString text = m_field->text();
    // Blank is checked before validity, so whitespace-only text gets the empty-field toast; a row
    // without isValid passes any non-blank text.
    if (!isNotEmpty(text)) {
        CustomSnackBar::showError(this, loc(m_kind.emptyErrorKey));
        return false;
    }
    if (!accepts(text)) {
        CustomSnackBar::showError(this, loc(m_kind.invalidErrorKey));
        return false;
    }
    return true;
}

QString SingleFieldInputScreen::getFormattedData() const
{
    // Until initializeScreen has made the field, this gives an empty string instead of calling the
    // payload function.
    return m_field ? m_kind.payload(m_field->text()) : QString();
}

QString SingleFieldInputScreen::getTypeTitle() const { return loc(m_kind.titleKey); }

QList<UnifiedQRTextField*> SingleFieldInputScreen::clearableControllers() const { return {m_field}; }

QWidget* SingleFieldInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    // The card is built only once; later calls only re-theme the existing card and refresh it, so
    // the widgets and their connections are not made twice.
    if (!m_card) {
        m_card = new InputCard();
        QVBoxLayout* column = m_card->column();
        column->setSpacing(0);
        column->addWidget(m_field);
        if (m_kind.action) {
            column->addSpacing(12);
            m_action = InputFormParts::makeOutlinedButton(m_kind.action->icon);
            m_action->setObjectName(m_kind.action->objectName);
            connect(m_action, &QPushButton::clicked, this, &SingleFieldInputScreen::applyAction);
            column->addWidget(m_action);
        }
        // A row with a hint note gets a bare note box, and a row with only a validator gets the
        // box inside m_errorArea so it can be hidden. A row with neither gets no note, and refresh
        // stops early.
        if (!m_kind.hintNoteKey.isEmpty()) {
            column->addSpacing(12);
            m_note = new InputNoteBox();
            column->addWidget(m_note);
        } else if (m_kind.isValid) {
            // The gap above the error box goes with it, so the card ends at
            // the button without one.
            m_errorArea = new QWidget();
            auto* errorColumn = new QVBoxLayout(m_errorArea);
            errorColumn->setContentsMargins(0, 12, 0, 0);
            m_note = new InputNoteBox();
            errorColumn->addWidget(m_note);
            column->addWidget(m_errorArea);
        }
    }
    m_card->applyTheme(theme);
    refresh();
    return m_card;
}

void SingleFieldInputScreen::refresh()
{
    // refresh can run from the text listener before any card exists, and then there is nothing to
    // update.
    if (!m_card)
        return;
    const ThemeData theme = ScreenContext::theme(this);
    if (m_action) {
        m_action->setText(loc(m_kind.action->labelKey));
        InputFormParts::styleOutlinedButton(m_action, m_kind.action->icon, theme.colorScheme.secondary, theme);
    }
    if (!m_note)
        return;
    // Empty text does not show the error, which matches the listener treating empty text as valid.
    const bool showsError = !m_field->text().isEmpty() && !m_valid;
    if (m_errorArea) {
        // In error-box mode the box holds the invalid message every time, and only the area's
        // visibility changes.
        m_note->setNote(InputNoteBox::Kind::error, loc(m_kind.invalidMessageKey), theme);
        m_errorArea->setVisible(showsError);
    } else if (showsError) {
        m_note->setNote(InputNoteBox::Kind::error, loc(m_kind.invalidMessageKey), theme);
    } else {
        m_note->setNote(InputNoteBox::Kind::hint, loc(m_kind.hintNoteKey), theme);
    }
}
