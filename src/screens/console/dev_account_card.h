#pragma once

#include <QFrame>
#include <functional>

#include "models/developer_models.h"

class QMenu;
class QToolButton;

// One account of the console's accounts section: a badge (a developer icon,
// else the name's first letter), the name with a "DEV" mark for a developer
// account, the code, and under a divider the QR balance, scan balance and
// member count. A menu offers the actions it was given (add, deduct, delete);
// the same menu opens as the context menu and with the Menu key. A click, Enter
// or Space opens the account.
class DevAccountCard : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void(const DevAccountModel&)>;
    struct Actions {
        Action open;
        Action add; // each may be empty
        Action deduct;
        Action remove;
    };

    DevAccountCard(DevAccountModel account, Actions actions, bool compact, QWidget* parent = nullptr);

    const DevAccountModel& account() const { return m_account; }
    // The menu button; null when no action is available.
    QToolButton* menuButton() const { return m_menuButton; }
    // The menu's entries, in order (object names "devAccountAdd", "devAccountDeduct", "devAccountDelete").
    QMenu* menu() const { return m_menu; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void restyle();
    void popupMenu(const QPoint& globalPos);

    DevAccountModel m_account;
    Actions m_actions;
    bool m_compact;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};
