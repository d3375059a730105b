/*
 * Shows the colour themes as tappable tiles, with a tinted-surface option below them. Each
 * HoverThemeOption paints its theme name, elided to fit, on a chip in a colour that contrasts with
 * its seed. ThemeSelector builds one tile for each entry of SmartManager::themes(). A tap asks the
 * window's ThemeProvider to switch themes. The ProviderWatcher's callback runs refresh(), which
 * marks the current theme's tile, refreshes the surface option and lays both out again.
 */
#include "widgets/settings/theme_selector.h"

#include <QPainter>
#include <QPainterPath>

#include "core/app_localizations.h"
#include "core/responsive_text.h"
#include "providers/theme_provider.h"
#include "services/appearance/smart_manager.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"
#include "widgets/settings/colored_background_option.h"

HoverThemeOption::HoverThemeOption(QString name, QColor seed, QWidget* parent)
    : SettingsOption(parent)
    , m_name(std::move(name))
    , m_seed(seed)
{
    setObjectName(QStringLiteral("themeOption_") + m_name);
}

void HoverThemeOption::paintContent(QPainter& p, const QRectF& box)
{
    const QString label = AppLocalizations::getTranslatedThemeName(m_name);
    const QFont f = ResponsiveText::labelMedium(this, std::nullopt, 700).font(font(), logicalDpiY());
    const QFontMetricsF fm(f);
    // Leaves 10 px on each side: a box 80 wide allows 60 px of text, and a narrower box than 20
    // gives 0 rather than a negative width.
    const double maxText = std::max(0.0, box.width() - 20);
    const QString shown = fm.elidedText(label, Qt::ElideRight, maxText);
    const double textWidth = fm.horizontalAdvance(shown);
    // The chip pads the text by 6 px on each side and 2 px above and below, and is centred in the
    // box.
    const QRectF chip(box.center().x() - textWidth / 2 - 6, box.center().y() - fm.height() / 2 - 2, textWidth + 12,
                      fm.height() + 4);
    QPainterPath path;
    path.addRoundedRect(chip, 6, 6);
    p.fillPath(path, atOpacity(contrastOn(m_seed), 0.9));
    p.setFont(f);
    p.setPen(m_seed);
    p.drawText(chip, Qt::AlignCenter, shown);
}

ThemeSelector::ThemeSelector(QWidget* parent)
    : QWidget(parent)
    , m_grid(new OptionGrid(4, HoverThemeOption::kHeight, this))
    , m_colored(new ColoredBackgroundOption(this))
{
    setObjectName(QStringLiteral("ThemeSelector"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const ThemeConfig& theme : SmartManager::themes()) {
        auto* option = new HoverThemeOption(theme.name, QColor::fromRgba(theme.color));
        const QString name = theme.name;
        // The name is copied into the lambda. The provider is looked up when the tile is tapped,
        // and if none is found the tap does nothing.
        connect(option, &SettingsOption::tapped, this, [this, name] {
            if (ThemeProvider* provider = ScreenContext::themeProvider(this))
                provider->setTheme(name);
        });
        m_grid->addOption(option);
    }
    m_watcher = new ProviderWatcher(this, [this] { refresh(); });
    refresh();
}

QList<HoverThemeOption*> ThemeSelector::options() const
{
    QList<HoverThemeOption*> out;
    // The static_cast relies on the grid holding only HoverThemeOption tiles, which are all the
    // constructor adds.
    for (SettingsOption* option : m_grid->options())
        out << static_cast<HoverThemeOption*>(option);
    return out;
}

HoverThemeOption* ThemeSelector::option(const QString& name) const
{
    // A linear search: with duplicate names the first tile wins, and an unknown name gives
    // nullptr.
    for (HoverThemeOption* option : options())
        if (option->themeName() == name)
            return option;
    return nullptr;
}

void ThemeSelector::refresh()
{
    ThemeProvider* provider = ScreenContext::themeProvider(this);
    // Without a provider, the tile named "blue" is marked as selected.
    const QString current = provider ? provider->currentTheme() : QStringLiteral("blue");
    for (HoverThemeOption* option : options()) {
        option->setSelected(option->themeName() == current);
        option->update();
    }
    m_colored->refresh();
    relayout();
}

int ThemeSelector::heightForWidth(int width) const
{
    // Stacks the grid, the gap and the surface option, matching the geometry that relayout() sets.
    return m_grid->heightForWidth(width) + kGapAboveSurfaceOption + m_colored->heightForWidth(width);
}

QSize ThemeSelector::sizeHint() const { return QSize(320, heightForWidth(320)); }

void ThemeSelector::relayout()
{
    // Uses the widget's current width, so it runs on every resize and after each refresh().
    const int gridHeight = m_grid->heightForWidth(width());
    m_grid->setGeometry(0, 0, width(), gridHeight);
    m_colored->setGeometry(0, gridHeight + kGapAboveSurfaceOption, width(), m_colored->heightForWidth(width()));
}

void ThemeSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}
