#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

class AppLogo;
class MainMenuCard;
class MainMenuContent;
class ProfileButton;
class ProviderWatcher;
class QScrollArea;
class QToolButton;
class SettingsButton;

// Sizes of the main menu for one band of window widths (logical pixels).
struct MainMenuWidthClass {
    int pageMargin;
    int welcomePadding;
    int welcomeRadius;
    int welcomeSize; // "welcomeMessage"
    int chooseSize; // "chooseOption"
    int textGap; // between the two texts
    int gridGap; // above and below the card grid

    bool operator==(const MainMenuWidthClass&) const = default;
};

// The first screen (unless the reader is pinned): a greeting and the four
// entry points as cards (create, read, the organisation section, saved codes
// and history), with the profile button, the help guide and the settings in
// its bar. It redraws whenever the theme, the language or the application
// state changes; the organisation card reads the section switch each time.
class MainMenuScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 70;
    static constexpr double kMaxTileWidth = 170;
    static constexpr double kTileGap = 12;
    static constexpr double kTileAspect = 0.95; // width / height

    explicit MainMenuScreen(QWidget* parent = nullptr);

    // The band for a window width: above 1200, above 900, above 600, above 400, the rest.
    static MainMenuWidthClass widthClassFor(double windowWidth);
    // Columns for a grid width: the smallest whole number not below W / (170 + 12).
    static int gridColumns(double gridWidth);
    // Tile width: (W - 12 x (columns - 1)) / columns.
    static double tileWidth(double gridWidth, int columns);

    MainMenuWidthClass widthClass() const;
    // The width the grid has now, and its columns.
    double gridWidth() const;
    int columns() const;

    // The cards in order: create, read, organisation, history.
    QList<MainMenuCard*> cards() const { return m_cards; }
    MainMenuCard* card(const QString& titleKey) const;
    QWidget* welcomeBox() const;
    QToolButton* helpButton() const { return m_help; }
    ProfileButton* profileButton() const { return m_profile; }
    SettingsButton* settingsButton() const { return m_settings; }

    // The card actions.
    void openCreator();
    void openReader();
    void openOrganisation();
    QCoro::Task<> openRecords();
    void openHelp();

protected:
    // Each time the menu shows, house ads older than a few minutes are read again.
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    ProfileButton* m_profile;
    AppLogo* m_logo;
    QToolButton* m_help;
    SettingsButton* m_settings;
    QScrollArea* m_scroll;
    MainMenuContent* m_content;
    QList<MainMenuCard*> m_cards;
    ProviderWatcher* m_watcher;
};
