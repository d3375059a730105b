#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "screens/org/dashboard_cards.h"

class DashboardBell;
class DashboardGrid;
class QToolButton;
class ScreenTitleBar;
class SmartAccountProvider;
class UndoBarController;

// The home page of the organisation section while a session is signed in.
// A grid of cards chosen by the member's role and the session kind opens the
// organisation's pages; a card appears once its page's route has a factory.
// The bar holds the sign-out, the organisation's name, the guide, the
// notifications bell with the unread count and the settings.
//
// While it is open it installs the session's six screen callbacks and answers
// them: a new notification brings the count anew from the backend (so a row
// the count already held is not counted twice) and offers to view it in a
// notice that goes by itself and ends with the session, a changed
// member list or role redraws the cards, a removal or a session ended
// elsewhere goes back to the first page, a busy account slot asks to take the
// slot over or sign out. An owner's session is reminded to keep the
// organisation's code until the reminder is confirmed for that code.
class SmartAccountDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit SmartAccountDashboardScreen(QWidget* parent = nullptr);
    ~SmartAccountDashboardScreen() override;

    // The preference that records a confirmed code reminder for an organisation code.
    static QString codeReminderDonePreference(const QString& orgCode);

    DashboardGrid* grid() const { return m_grid; }
    DashboardBell* bell() const { return m_bell; }
    qint64 unreadCount() const { return m_unread; }
    // The new-notification notice while it is shown, else null.
    QWidget* notice() const;
    // The dialogs while they are open, else null.
    QWidget* slotDialog() const { return m_slotDialog; }
    QWidget* reminderDialog() const { return m_reminderDialog; }
    QWidget* ownerPasswordDialog() const { return m_passwordDialog; }
    // Set from the slot dialog's showing until its choice has run (the takeover claim included).
    bool slotDialogBusy() const { return m_slotDialogOpen; }

Q_SIGNALS:
    // An unread count has been applied to the bell (a load's answer, a failed
    // load's fallback, or the session's count after a reconnect); a load
    // overtaken by a newer one applies nothing.
    void unreadSettled();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // On the page stack and not being deleted: asynchronous steps check this before acting.
    bool isOpen() const;
    void showTitle();
    void installCallbacks();
    void clearCallbacks();
    void rebuild();
    void applyTheme();
    void toFirstPage();
    void logoutAndClose();
    void onNewNotification();
    void closeNotice();
    void onPagePopped(QWidget* page, QWidget* uncovered);

    QCoro::Task<> openCard(DashCardSpec card);
    QVariant routeArguments(DashCardId id) const;
    QCoro::Task<> loadUnreadCount();
    QCoro::Task<> openNotifications();
    QCoro::Task<> showSlotBusyDialog();
    QCoro::Task<> maybeShowCodeReminder();
    // Asks the organisation's password and signs the member session in as the
    // owner; true once it is the owner's session, false when cancelled.
    QCoro::Task<bool> askOwnerPassword();
    QCoro::Task<> submitOwnerPassword(QPointer<QWidget> dialog);
    // Builds the dialogs (in smart_account_dashboard_dialogs.cpp).
    QWidget* buildSlotBusyDialog();
    QWidget* buildCodeReminderDialog(const QString& orgCode);
    QWidget* buildOwnerPasswordDialog();

    QPointer<SmartAccountProvider> m_session;
    bool m_started = false;
    bool m_closing = false;
    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_logout = nullptr;
    QToolButton* m_guide = nullptr;
    DashboardBell* m_bell = nullptr;
    DashboardGrid* m_grid = nullptr;
    qint64 m_unread = 0;
    // Each count request takes a generation: only the newest answer is shown.
    quint64 m_unreadGeneration = 0;
    // Notifications that arrived since the last count that came back.
    qint64 m_unseenInserts = 0;
    std::weak_ptr<UndoBarController> m_notice;
    bool m_slotDialogOpen = false;
    bool m_reminderOpen = false;
    QPointer<QWidget> m_slotDialog;
    QPointer<QWidget> m_reminderDialog;
    QPointer<QWidget> m_passwordDialog;
};
