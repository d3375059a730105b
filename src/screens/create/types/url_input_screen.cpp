#include "screens/create/types/url_input_screen.h"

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

UrlQRInputScreen::UrlQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

bool UrlQRInputScreen::hasWebScheme(const QString& trimmed)
{
    // The validity check accepts a scheme in capitals, so the prefix test must
    // too, or "HTTP://host" would be handed over as "https://HTTP://host".
    return trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool UrlQRInputScreen::isLink(const QString& text)
{
    // White space around a pasted link is dropped from the payload, so it does
    // not make the link invalid either.
    return isValidUrl(text.trimmed());
}

QString UrlQRInputScreen::formatUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    return hasWebScheme(trimmed) ? trimmed : QStringLiteral("https://") + trimmed;
}

void UrlQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options options;
    options.label = loc("urlAddress");
    options.hint = loc("urlAddressHint");
    options.icon = MaterialIcon::link;
    options.keyboardType = Qt::ImhUrlCharactersOnly;
    options.maxLength = smartMode() ? kSmartMaxLength : kMaxLength;
    options.isRequired = true;
    // m_live is still false while prefilled text is set, so an invalid prefilled link shows no
    // field error until the user edits it. An empty field is never flagged.
    options.validator = [this](const QString& text) -> std::optional<QString> {
        if (m_live && !text.isEmpty() && !isLink(text))
            return loc("urlInvalidMessage");
        return std::nullopt;
    };
    m_field = new UnifiedQRTextField(options);
    m_field->setObjectName(QStringLiteral("urlField"));
    if (initialData()) {
        const QVariant value = initialData()->value(QStringLiteral("url"));
        m_field->setText(value.isNull() ? QString() : value.toString());
    }
    m_live = true;
    connect(m_field, &UnifiedQRTextField::textChanged, this, [this](const QString& text) {
        // An empty field counts as valid here too, so refresh shows the hint rather than the error
        // once the field is cleared.
        m_valid = text.isEmpty() || isLink(text);
        refresh();
    });
}

void UrlQRInputScreen::addHttps()
{
    const QString trimmed = m_field->text().trimmed();
    // Does nothing for an empty field or one that already has a scheme. Otherwise the new text
    // fires textChanged, which updates m_valid and the note.
    if (trimmed.isEmpty() || hasWebScheme(trimmed))
        return;
    m_field->setText(QStringLiteral("https://") + trimmed);
}

bool UrlQRInputScreen::validateInput()
{
    const QString text = m_field->text();
    // The empty check comes first, so an empty field gets its own message rather than the
    // invalid-link one.
    if (!isNotEmpty(text)) {
        CustomSnackBar::showError(this, loc("urlEnterAddress"));
        return false;
    }
    if (!isLink(text)) {
        CustomSnackBar::showError(this, loc("urlInvalid"));
        return false;
    }
    return true;
}

QString UrlQRInputScreen::getFormattedData() const { return m_field ? formatUrl(m_field->text()) : QString(); }

QString UrlQRInputScreen::getTypeTitle() const { return loc("urlQRTitle"); }

QList<UnifiedQRTextField*> UrlQRInputScreen::clearableControllers() const { return {m_field}; }

QWidget* UrlQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    if (!m_card) {
        m_card = new InputFormCard();
        auto* column = new QVBoxLayout(m_card);
        // The layout margin adds InputFormCard::kShadowRoom to the 16-pixel padding on every side.
        const int m = 16 + InputFormCard::kShadowRoom;
        column->setContentsMargins(m, m, m, m);
        column->setSpacing(0);
        column->addWidget(m_field);
        column->addSpacing(12);
        m_addHttps = InputFormParts::makeOutlinedButton(MaterialIcon::lock);
        m_addHttps->setObjectName(QStringLiteral("addHttpsButton"));
        connect(m_addHttps, &QPushButton::clicked, this, &UrlQRInputScreen::addHttps);
        column->addWidget(m_addHttps);
        column->addSpacing(12);
        m_note = new InputNoteBox();
        column->addWidget(m_note);
    }
    const ColorScheme& cs = theme.colorScheme;
    // The card's border is the outline colour at 30% opacity. Its shadow is the shadow colour at
    // 25% in a dark theme and 8% in a light one.
    m_card->setColors(cs.surface, atOpacity(cs.outline, 0.3), atOpacity(cs.shadow, theme.isDark() ? 0.25 : 0.08));
    refresh();
    return m_card;
}

void UrlQRInputScreen::refresh()
{
    // Nothing is updated until buildInputContent has made the note. The button text and style are
    // reapplied each time from the current theme.
    if (!m_note)
        return;
    const ThemeData theme = ScreenContext::theme(this);
    m_addHttps->setText(loc("urlAddHttps"));
    InputFormParts::styleOutlinedButton(m_addHttps, MaterialIcon::lock, theme.colorScheme.secondary, theme);
    if (!m_field->text().isEmpty() && !m_valid)
        m_note->setNote(InputNoteBox::Kind::error, loc("urlInvalidMessage"), theme);
    else
        m_note->setNote(InputNoteBox::Kind::hint, loc("urlInfo"), theme);
}
