#pragma once

#include <QWidget>

class DeveloperScreen;
class DevAccountCard;
class QLabel;
class QStackedWidget;

// The console's accounts section: totals over the accounts shown, the search
// field, and the account cards (a grid from 600 wide, a column below). It keeps
// no state of its own: refresh() draws what the console holds, and its actions
// are the console's, each offered only with its right.
class DevAccountsTab : public QWidget {
    Q_OBJECT
public:
    explicit DevAccountsTab(DeveloperScreen* console, QWidget* parent = nullptr);

    void refresh();
    // The cards on show, in order.
    QList<DevAccountCard*> cards() const;
    // True while the cards stand in a grid (the section is 600 wide or more).
    bool isGrid() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void rebuildStats();
    void rebuildCards();

    DeveloperScreen* m_console;
    QWidget* m_stats = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_failed = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_grid = nullptr;
};
