/*
 * Runs the phone form: one required field whose formatter lets only phone characters through, a
 * button that puts "+" in front of the number, and an error note below it. The textChanged handler
 * keeps m_valid, and refresh turns it and the theme into the button style and the note's
 * visibility. The payload is "tel:" followed by the number without separators and always starting
 * with "+".
 */
#include "screens/create/types/phone_input_screen.h"

#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/icon_text_button.h"
#include "widgets/common/unified_qr_text_field.h"
#include "screens/create/types/input_form_parts.h"
#include "ui/screen_context.h"

namespace {


} // namespace

PhoneQRInputScreen::PhoneQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

// Removes whitespace, hyphens and parentheses. For example, "(030) 12-34" becomes "0301234".
QString PhoneQRInputScreen::stripSeparators(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-()]"));
    QString out = text;
    out.remove(separators);
    return out;
}

// For example, " 030 1234" gives "tel:+0301234", and "+49 30" gives "tel:+4930".
QString PhoneQRInputScreen::formatPhone(const QString& text)
{
    QString number = stripSeparators(text.trimmed());
    if (!number.startsWith(QLatin1Char('+')))
        number.prepend(QLatin1Char('+'));
    return QStringLiteral("tel:") + number;
}

// Drops every character other than digits, "+", "-", whitespace and parentheses from the proposed
// text. For example, "12a3" becomes "123".
FieldInput::Formatter PhoneQRInputScreen::phoneCharactersOnly()
{
    return [](const QString&, const QString& newText) {
        static const QRegularExpression other(QStringLiteral("[^0-9+\\-\\s()]"));
        QString out = newText;
        out.remove(other);
        return out;
    };
}

void PhoneQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options options;
    options.label = loc("phoneNumber");
    options.hint = loc("phoneNumberHint");
    options.icon = MaterialIcon::phone;
    options.keyboardType = Qt::ImhDialableCharactersOnly;
    options.inputFormatters = {phoneCharactersOnly()};
    options.maxLength = kMaxLength;
    options.isRequired = true;
    // m_live is false while the prefilled text is set, so that text shows no error before the
    // screen is up. An empty field never shows this message either.
    options.validator = [this](const QString& text) -> std::optional<QString> {
        if (m_live && !text.isEmpty() && !isValidPhone(text))
            return loc("phoneInvalidMessage");
        return std::nullopt;
    };
    m_field = new UnifiedQRTextField(options);
    m_field->setObjectName(QStringLiteral("phoneField"));
    if (initialData()) {
        const QVariant value = initialData()->value(QStringLiteral("phone"));
        m_field->setText(value.isNull() ? QString() : value.toString());
    }
    // From here on the validator reports invalid text.
    m_live = true;
    connect(m_field, &UnifiedQRTextField::textChanged, this, [this](const QString& text) {
        // An empty field counts as valid, so refresh hides the error box when the field is
        // cleared.
        m_valid = text.isEmpty() || isValidPhone(text);
        refresh();
    });
}

void PhoneQRInputScreen::addPlus()
{
    // The separators also leave the field, so "030 12" becomes "+03012". The text is left alone
    // when it is empty or already starts with "+".
    const QString digits = stripSeparators(m_field->text());
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')))
        return;
    m_field->setText(QStringLiteral("+") + digits);
}

bool PhoneQRInputScreen::validateInput()
{
    const QString text = m_field->text();
    // The empty case is checked first, so an empty field gets the enter-number message and not the
    // invalid one.
    if (!isNotEmpty(text)) {
        CustomSnackBar::showError(this, loc("phoneEnterNumber"));
        return false;
    }
    if (!isValidPhone(text)) {
        CustomSnackBar::showError(this, loc("phoneInvalid"));
        return false;
    }
    return true;
}

// Before initializeScreen there is no field, so the result is empty.
QString PhoneQRInputScreen::getFormattedData() const { return m_field ? formatPhone(m_field->text()) : QString(); }

QString PhoneQRInputScreen::getTypeTitle() const { return loc("phoneQRTitle"); }

QList<UnifiedQRTextField*> PhoneQRInputScreen::clearableControllers() const { return {m_field}; }

QWidget* PhoneQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    if (!m_card) {
        m_card = new InputFormCard();
        auto* column = new QVBoxLayout(m_card);
        // The inner margin of 16 is widened by the card's shadow room on every side.
        const int m = 16 + InputFormCard::kShadowRoom;
        column->setContentsMargins(m, m, m, m);
        // Spacing 0 with explicit 12-pixel gaps, so the hidden error area leaves no extra space at
        // the bottom.
        column->setSpacing(0);
        column->addWidget(m_field);
        column->addSpacing(12);
        m_addPlus = InputFormParts::makeOutlinedButton(MaterialIcon::add);
        m_addPlus->setObjectName(QStringLiteral("addPlusButton"));
        connect(m_addPlus, &QPushButton::clicked, this, &PhoneQRInputScreen::addPlus);
        column->addWidget(m_addPlus);
        // The gap above the error box goes with it, so the card ends at the button without one.
        m_errorArea = new QWidget();
        auto* errorColumn = new QVBoxLayout(m_errorArea);
        errorColumn->setContentsMargins(0, 12, 0, 0);
        m_error = new InputNoteBox();
        errorColumn->addWidget(m_error);
        column->addWidget(m_errorArea);
    }
    const ColorScheme& cs = theme.colorScheme;
    // Surface fill, the outline at 30 % as border, and the shadow at 25 % on dark themes and 8 %
    // on light ones.
    m_card->setColors(cs.surface, atOpacity(cs.outline, 0.3), atOpacity(cs.shadow, theme.isDark() ? 0.25 : 0.08));
    refresh();
    return m_card;
}

// Restyles the button and the note and decides whether the note shows. It returns until
// buildInputContent has created the widgets, because textChanged can fire earlier. It takes the
// theme from ScreenContext, since the text handler has no theme to pass.
void PhoneQRInputScreen::refresh()
{
    if (!m_error)
        return;
    const ThemeData theme = ScreenContext::theme(this);
    m_addPlus->setText(loc("phoneAddPlus"));
    InputFormParts::styleOutlinedButton(m_addPlus, MaterialIcon::add, theme.colorScheme.secondary, theme);
    m_error->setNote(InputNoteBox::Kind::error, loc("phoneInvalidMessage"), theme);
    // The note shows only for non-empty text that failed the last check.
    m_errorArea->setVisible(!m_field->text().isEmpty() && !m_valid);
}
