/*
 * Builds the contact screen from a fixed table of eight field specs. Each spec sets a field's
 * label, icon colour role, keyboard, line count, normal and smart length limits, and whether the
 * field is required. ContactPayload parses the vCard and builds the payload; the screen only
 * gathers the eight texts into ContactFields in table order. Phone and email validity are kept in
 * two flags, which their text listeners update before asking the field to validate. Each edit
 * rebuilds the page.
 */
#include "screens/create/types/contact_input_screen.h"

#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "screens/create/types/input_card.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

struct FieldSpec {
    const char* label;
    const char* hint;
    char32_t icon;
    int role; // 0 primary, 1 secondary, 2 tertiary
    Qt::InputMethodHints keyboard;
    int lines;
    int normal;
    int smart;
    bool required;
};

// Row order is the field order throughout: object names, prefill values, ContactFields, focus
// chaining and the clear order all follow this table. Only the name is required; the address
// allows two lines and the notes three.
const FieldSpec kSpecs[8] = {
    {"contactFullName", "contactFullNameHint", MaterialIcon::person, 0, Qt::ImhNone, 1, 60, 100, true},
    {"contactPhone", "contactPhoneHint", MaterialIcon::phone, 1, Qt::ImhDialableCharactersOnly, 1, 20, 20, false},
    {"contactEmail", "contactEmailHint", MaterialIcon::email, 2, Qt::ImhEmailCharactersOnly, 1, 80, 100, false},
    {"contactOrganization", "contactOrganizationHint", MaterialIcon::business, 0, Qt::ImhNone, 1, 60, 100, false},
    {"contactTitle", "contactTitleHint", MaterialIcon::work, 1, Qt::ImhNone, 1, 60, 100, false},
    {"contactWebsite", "contactWebsiteHint", MaterialIcon::language, 2, Qt::ImhUrlCharactersOnly, 1, 100, 200, false},
    {"contactAddress", "contactAddressHint", MaterialIcon::locationOn, 0, Qt::ImhNone, 2, 150, 200, false},
    {"contactNotes", "contactNotesHint", MaterialIcon::note, 1, Qt::ImhNone, 3, 150, 500, false},
};

} // namespace

// --- screen ----------------------------------------------------------------

ContactQRInputScreen::ContactQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

int ContactQRInputScreen::maxLength(int fieldIndex, bool smart)
{
    // An index outside 0 to 7 gives 0; otherwise the limit comes from the table, for example 500
    // for notes in smart mode and 150 otherwise.
    if (fieldIndex < 0 || fieldIndex >= 8)
        return 0;
    return smart ? kSpecs[fieldIndex].smart : kSpecs[fieldIndex].normal;
}

void ContactQRInputScreen::initializeScreen()
{
    static const QRegularExpression kPhoneChars(QStringLiteral("[^0-9+\\-\\s()]"));
    for (int i = 0; i < 8; ++i) {
        const FieldSpec& spec = kSpecs[i];
        UnifiedQRTextField::Options o;
        o.label = loc(spec.label);
        o.hint = loc(spec.hint);
        o.icon = spec.icon;
        o.keyboardType = spec.keyboard;
        o.maxLines = spec.lines;
        o.maxLength = smartMode() ? spec.smart : spec.normal;
        o.isRequired = spec.required;
        if (i == 1) {
            // The phone field removes every character other than digits, +, -, whitespace and
            // brackets as it is typed, so "+1 (555) abc-01" keeps "+1 (555) -01".
            o.inputFormatters << [](const QString&, const QString& next) {
                QString kept = next;
                return kept.remove(kPhoneChars);
            };
            // The validators ignore the text they are passed and read the flags, so the error
            // shown reflects the last check made in the textChanged listeners.
            o.validator = [this](const QString&) -> std::optional<QString> {
                return m_phoneValid ? std::nullopt : std::optional<QString>(loc("contactPhoneInvalid"));
            };
        } else if (i == 2) {
            o.validator = [this](const QString&) -> std::optional<QString> {
                return m_emailValid ? std::nullopt : std::optional<QString>(loc("contactEmailInvalid"));
            };
        }
        m_fields[i] = new UnifiedQRTextField(o);
        static const char* const kNames[8] = {"nameField",  "phoneField",   "emailField",   "organizationField",
                                              "titleField", "websiteField", "addressField", "notesField"};
        m_fields[i]->setObjectName(QString::fromLatin1(kNames[i]));
    }
    // Return moves on to the next field.
    for (int i = 0; i < 7; ++i) {
        UnifiedQRTextField* next = m_fields[i + 1];
        connect(m_fields[i], &UnifiedQRTextField::submitted, next, [next] { next->setFocus(Qt::TabFocusReason); });
    }

    if (initialData()) {
        const QVariant text = initialData()->value(QStringLiteral("text"));
        const QString t = text.isNull() ? QString() : text.toString();
        // Only a "text" entry containing a vCard prefills the form; any other stored text leaves
        // all eight fields empty.
        if (t.contains(QLatin1String("BEGIN:VCARD"))) {
            const ContactFields f = ContactPayload::fromVCard(t);
            const QString values[8] = {f.name,  f.phone,   f.email,   f.organization,
                                       f.title, f.website, f.address, f.notes};
            for (int i = 0; i < 8; ++i)
                m_fields[i]->setText(values[i]);
        }
    }

    // Listeners are attached after the prefill: a prefilled value is checked once it is edited.
    connect(emailField(), &UnifiedQRTextField::textChanged, this, [this](const QString& t) {
        // An empty email counts as valid, so clearing the field removes its error. The flag is set
        // before validate() so that the validator reads the new state.
        m_emailValid = t.isEmpty() || isValidEmail(t);
        emailField()->validate();
        rebuild();
    });
    connect(phoneField(), &UnifiedQRTextField::textChanged, this, [this](const QString& t) {
        m_phoneValid = t.isEmpty() || isValidPhone(t);
        phoneField()->validate();
        rebuild();
    });
    for (int i : {0, 3, 4, 5, 6, 7})
        connect(m_fields[i], &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
}

ContactFields ContactQRInputScreen::fields() const
{
    // Before initializeScreen() the fields do not exist, and an empty ContactFields is returned.
    if (!m_fields[0])
        return {};
    return ContactFields{m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(), m_fields[3]->text(),
                         m_fields[4]->text(), m_fields[5]->text(), m_fields[6]->text(), m_fields[7]->text()};
}

QString ContactQRInputScreen::totalContent() const { return ContactPayload::totalContent(fields()); }

bool ContactQRInputScreen::validateInput()
{
    const ContactFields f = fields();
    // The checks run in the order name, email, phone, and only the first failure shows a toast. As
    // in the listeners, an empty email or phone passes.
    if (!isNotEmpty(f.name)) {
        CustomSnackBar::showError(this, loc("contactEnterName"));
        return false;
    }
    if (!f.email.isEmpty() && !isValidEmail(f.email)) {
        CustomSnackBar::showError(this, loc("contactEmailInvalid"));
        return false;
    }
    if (!f.phone.isEmpty() && !isValidPhone(f.phone)) {
        CustomSnackBar::showError(this, loc("contactPhoneInvalid"));
        return false;
    }
    return true;
}

QString ContactQRInputScreen::getFormattedData() const { return ContactPayload::formattedData(fields()); }

QString ContactQRInputScreen::getTypeTitle() const { return loc("contactQRTitle"); }

QWidget* ContactQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    if (!m_card) {
        m_card = new InputCard();
        for (UnifiedQRTextField* f : m_fields)
            m_card->column()->addWidget(f);
    }
    // The card shows an error state while either flag is false.
    m_card->applyTheme(theme, !m_emailValid || !m_phoneValid);
    // Icons alternate between the primary, secondary and tertiary colours.
    const ColorScheme& cs = theme.colorScheme;
    // An invalid tertiary colour falls back to the secondary one. Role 0 passes no colour and
    // leaves the field's default.
    const QColor tertiary = cs.tertiary.isValid() ? cs.tertiary : cs.secondary;
    for (int i = 0; i < 8; ++i) {
        const int role = kSpecs[i].role;
        m_fields[i]->setIconColor(role == 1       ? std::optional<QColor>(cs.secondary)
                                      : role == 2 ? std::optional<QColor>(tertiary)
                                                  : std::nullopt);
    }
    return m_card;
}

QList<UnifiedQRTextField*> ContactQRInputScreen::clearableControllers() const
{
    // Returns all eight fields in table order, so Clear all empties the name first and the notes
    // last.
    return QList<UnifiedQRTextField*>(std::begin(m_fields), std::end(m_fields));
}
