#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/account_models.h"

class QHBoxLayout;
class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;

// The organisation's notifications: the latest the backend returns, grouped
// by day, all or unread only. Activating an entry marks it read and opens its
// detail sheet; the context menu, the Menu key and the Delete key delete one
// (no confirmation, no undo); one action marks all read. A load in the all
// view is kept in the screen cache ("notifications") and the page then works
// on that entry itself, so marking and deleting change it too; a page started
// from the cache works on a copy.
class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(SmartAccountProvider* session = nullptr, QWidget* parent = nullptr);
    ~NotificationsScreen() override;

    const QList<OrgNotificationModel>& notifications() const { return m_list; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    bool unreadOnly() const { return m_unreadOnly; }
    // The detail sheet while it is open, else null.
    QWidget* sheet() const { return m_sheet; }

    QCoro::Task<> load(bool silent = false);
    void setUnreadOnly(bool unreadOnly);
    QCoro::Task<> open(QString id);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> markAllRead();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isOpen() const;
    void start();
    void rebuild();
    void rebuildBar();
    QWidget* buildTile(const OrgNotificationModel& n);
    QWidget* buildSheet(const OrgNotificationModel& n);
    void showContextMenu(const QString& id, const QPoint& globalPos);
    // Writes the list back into the cache entry when the list is that entry's own.
    void writeBack();

    QPointer<SmartAccountProvider> m_session;
    bool m_started = false;
    bool m_closing = false;
    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_filters = nullptr;
    QWidget* m_list_body = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPointer<QWidget> m_sheet;

    QList<OrgNotificationModel> m_list;
    bool m_loading = true;
    bool m_failed = false;
    bool m_unreadOnly = false;
    bool m_ownsCacheEntry = false;
};
