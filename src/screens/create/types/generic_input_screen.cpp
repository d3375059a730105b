#include "screens/create/types/generic_input_screen.h"

#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "screens/create/types/input_card.h"

namespace {
constexpr int kMaxLength = 300;
constexpr int kSmartMaxLength = 2000;

} // namespace

GenericInputScreen::GenericInputScreen(QString kind, QString titleKey, QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
    , m_kind(std::move(kind))
    , m_titleKey(std::move(titleKey))
{
}

void GenericInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options options;
    options.label = AppLocalizations::translate(m_titleKey);
    options.hint = AppLocalizations::translate(QStringLiteral("enterText"));
    options.icon = MaterialIcon::edit;
    options.maxLines = 4;
    options.maxLength = smartMode() ? kSmartMaxLength : kMaxLength;
    options.isRequired = true;
    m_field = new UnifiedQRTextField(options);
    m_field->setObjectName(QStringLiteral("genericField"));
    if (initialData()) {
        const QVariant value = initialData()->value(QStringLiteral("text"));
        m_field->setText(value.isNull() ? QString() : value.toString());
    }
}

bool GenericInputScreen::validateInput()
{
    if (!isNotEmpty(m_field->text())) {
        CustomSnackBar::showError(this, AppLocalizations::translate(QStringLiteral("fieldRequired")));
        return false;
    }
    return true;
}

QString GenericInputScreen::getFormattedData() const { return m_field ? m_field->text().trimmed() : QString(); }

QString GenericInputScreen::getTypeTitle() const { return AppLocalizations::translate(m_titleKey); }

QWidget* GenericInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    if (!m_card) {
        m_card = new InputCard();
        m_card->column()->addWidget(m_field);
    }
    m_card->applyTheme(theme);
    return m_card;
}

QList<UnifiedQRTextField*> GenericInputScreen::clearableControllers() const { return {m_field}; }
