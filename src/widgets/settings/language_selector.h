#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "widgets/settings/settings_option.h"

class ProviderWatcher;

// One language of the settings grid: its own name and, below it in small
// text, its name in the current interface language.
class HoverLanguageOption : public SettingsOption {
    Q_OBJECT
public:
    HoverLanguageOption(QString code, QString nativeName, QWidget* parent = nullptr);
    QString code() const { return m_code; }
    QString nativeName() const { return m_nativeName; }
    QString translatedName() const;

    static constexpr int kHeight = 58;

protected:
    QColor accent() const override;
    QColor borderColor() const override;
    QColor background() const override;
    void paintContent(QPainter& p, const QRectF& box) override;

private:
    QString m_code;
    QString m_nativeName;
};

// The registered languages in rows of three; a tap chooses the language
// (choosing the current one changes nothing).
class LanguageSelector : public QWidget {
    Q_OBJECT
public:
    explicit LanguageSelector(QWidget* parent = nullptr);

    // Shows the current choices of the root window's providers.
    void refresh();

    QList<HoverLanguageOption*> options() const;
    HoverLanguageOption* option(const QString& code) const;
    OptionGrid* grid() const { return m_grid; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(const QString& code);

    OptionGrid* m_grid;
    ProviderWatcher* m_watcher;
};
