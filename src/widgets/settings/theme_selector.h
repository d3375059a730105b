#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "widgets/settings/settings_option.h"

class ColoredBackgroundOption;
class ProviderWatcher;

// One colour theme of the settings grid: a tile of the theme's seed colour
// with the theme's name on a small contrasting label.
class HoverThemeOption : public SettingsOption {
    Q_OBJECT
public:
    HoverThemeOption(QString name, QColor seed, QWidget* parent = nullptr);
    QString themeName() const { return m_name; }
    QColor seed() const { return m_seed; }

    static constexpr int kHeight = 52;

protected:
    QColor accent() const override { return m_seed; }
    QColor borderColor() const override { return m_seed; }
    QColor background() const override { return m_seed; }
    bool selectedShadow() const override { return true; }
    void paintContent(QPainter& p, const QRectF& box) override;

private:
    QString m_name;
    QColor m_seed;
};

// The registered colour themes in rows of four, and below them the switch for
// tinted surfaces.
class ThemeSelector : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSelector(QWidget* parent = nullptr);

    // Shows the current choices of the root window's providers.
    void refresh();

    QList<HoverThemeOption*> options() const;
    HoverThemeOption* option(const QString& name) const;
    OptionGrid* grid() const { return m_grid; }
    ColoredBackgroundOption* coloredBackgroundOption() const { return m_colored; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kGapAboveSurfaceOption = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    OptionGrid* m_grid;
    ColoredBackgroundOption* m_colored;
    ProviderWatcher* m_watcher;
};
