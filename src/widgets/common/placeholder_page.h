#pragma once

#include <QWidget>

class QLabel;
class ProviderWatcher;
class ScreenTitleBar;

// A page standing in for a screen that is not built yet: the title bar of the
// other pages (its back button and title), a divider, and one line that says
// the screen is on its way. The title is a localization key (a text that is no
// key is shown as it stands), so the page follows a change of language.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& titleKey, QWidget* parent = nullptr);
    QString title() const;
    QString explanation() const;
    ScreenTitleBar* titleBar() const { return m_bar; }

private:
    void restyle();

    QString m_titleKey;
    ScreenTitleBar* m_bar;
    QLabel* m_title;
    QLabel* m_explanation;
    ProviderWatcher* m_watcher;
};
