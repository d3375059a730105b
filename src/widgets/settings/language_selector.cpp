/*
 * Builds one option per registered language into a three-column OptionGrid and keeps the selection
 * marks in step with the current language. A tap on an option calls choose, which asks the
 * language provider to switch. The marks change only in refresh, which compares every option's
 * code with ScreenContext::language. HoverLanguageOption supplies the colours and the two-line
 * content that SettingsOption paints inside its box.
 */
#include "widgets/settings/language_selector.h"

#include <QPainter>

#include "core/app_localizations.h"
#include "core/responsive_text.h"
#include "providers/language_provider.h"
#include "services/appearance/smart_manager.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"

HoverLanguageOption::HoverLanguageOption(QString code, QString nativeName, QWidget* parent)
    : SettingsOption(parent)
    , m_code(std::move(code))
    , m_nativeName(std::move(nativeName))
{
    setObjectName(QStringLiteral("languageOption_") + m_code);
}

QString HoverLanguageOption::translatedName() const { return AppLocalizations::getTranslatedLanguageName(m_code); }

QColor HoverLanguageOption::accent() const { return ScreenContext::theme(this).colorScheme.primary; }

QColor HoverLanguageOption::borderColor() const
{
    const QColor primary = accent();
    if (isSelected())
        return primary;
    // Unselected borders follow the hover value: opacity 0.1 at rest, 0.35 halfway and 0.6 when
    // fully hovered.
    return atOpacity(primary, 0.1 + 0.5 * hoverValue());
}

QColor HoverLanguageOption::background() const
{
    return atOpacity(ScreenContext::theme(this).colorScheme.surfaceContainerHighest, 0.3);
}

void HoverLanguageOption::paintContent(QPainter& p, const QRectF& box)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // The native name is drawn at weight 700 when selected and 600 otherwise.
    const QFont nameFont =
        ResponsiveText::responsive(this, 14, std::nullopt, isSelected() ? 700 : 600).font(font(), logicalDpiY());
    const QFont smallFont = ResponsiveText::bodySmall(this).font(font(), logicalDpiY());
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF smallMetrics(smallFont);
    // Both lines are inset 8 px on each side and elided to what remains: a 100 px box leaves 84
    // px. The two lines are centred vertically as a block.
    const double inner = box.width() - 16;
    const double total = nameMetrics.height() + 2 + smallMetrics.height();
    double y = box.top() + (box.height() - total) / 2;
    p.setFont(nameFont);
    p.setPen(isSelected() ? cs.primary : cs.onSurface);
    p.drawText(QRectF(box.left() + 8, y, inner, nameMetrics.height()), Qt::AlignCenter,
               nameMetrics.elidedText(m_nativeName, Qt::ElideRight, inner));
    y += nameMetrics.height() + 2;
    p.setFont(smallFont);
    p.setPen(cs.onSurfaceVariant);
    p.drawText(QRectF(box.left() + 8, y, inner, smallMetrics.height()), Qt::AlignCenter,
               smallMetrics.elidedText(translatedName(), Qt::ElideRight, inner));
}

LanguageSelector::LanguageSelector(QWidget* parent)
    : QWidget(parent)
    , m_grid(new OptionGrid(3, HoverLanguageOption::kHeight, this))
{
    setObjectName(QStringLiteral("LanguageSelector"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const LanguageConfig& language : SmartManager::languages()) {
        auto* option = new HoverLanguageOption(language.code, language.nativeName);
        // The code is copied into the lambda so the handler still has it after the loop's
        // reference ends.
        const QString code = language.code;
        connect(option, &SettingsOption::tapped, this, [this, code] { choose(code); });
        m_grid->addOption(option);
    }
    m_watcher = new ProviderWatcher(this, [this] { refresh(); });
    refresh();
}

QList<HoverLanguageOption*> LanguageSelector::options() const
{
    QList<HoverLanguageOption*> out;
    // The grid holds only the options added in the constructor, all of them HoverLanguageOption,
    // and this cast relies on that.
    for (SettingsOption* option : m_grid->options())
        out << static_cast<HoverLanguageOption*>(option);
    return out;
}

HoverLanguageOption* LanguageSelector::option(const QString& code) const
{
    // Linear search: the first option with the code wins, and nullptr means no option has it.
    for (HoverLanguageOption* option : options())
        if (option->code() == code)
            return option;
    return nullptr;
}

void LanguageSelector::refresh()
{
    const QString current = ScreenContext::language(this);
    for (HoverLanguageOption* option : options()) {
        // Options whose code equals the current language are selected and all others are cleared,
        // so if none matches, no option is marked.
        option->setSelected(option->code() == current);
        option->update();
    }
}

void LanguageSelector::choose(const QString& code)
{
    LanguageProvider* provider = ScreenContext::languageProvider(this);
    // Nothing is asked when there is no provider or the language is already current. choose never
    // marks an option itself.
    if (!provider || provider->currentLanguage() == code)
        return;
    provider->setLanguage(code);
}

int LanguageSelector::heightForWidth(int width) const { return m_grid->heightForWidth(width); }
QSize LanguageSelector::sizeHint() const { return m_grid->sizeHint(); }

void LanguageSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_grid->setGeometry(rect());
}
