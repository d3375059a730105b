#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "models/account_models.h"
#include "screens/org/members_view.h"

class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;

// The organisation's member devices for an administrator: add one by device
// code, rename, change roles, let a member see the account details, grant
// operator permissions in a developer account, remove members. In a developer
// account only its administrator manages them; other operators see the list
// read-only (MembersView::partsFor). The list is
// kept in the screen cache ("members") and follows the session's member
// changes while the page is open: the page chains its own reload onto the
// members-changed callback it found and puts that callback back on closing.
class SmartAccountMembersScreen : public QWidget {
    Q_OBJECT
public:
    explicit SmartAccountMembersScreen(SmartAccountProvider* session, QWidget* parent = nullptr);
    ~SmartAccountMembersScreen() override;

    const QList<MemberModel>& members() const { return m_members; }
    bool isLoading() const { return m_loading; }
    bool hasError() const { return m_error; }

    // Loads the list; a silent load keeps what is shown and shows no toast.
    QCoro::Task<> load(bool silent = false);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct ChainedCallback;

    bool isOpen() const;
    void start();
    void installMembersCallback();
    void restoreMembersCallback();
    void rebuild();
    // What every card depends on but whether it is this device's own.
    MembersView::CardFlags flags() const;
    QWidget* buildTile(const MemberModel& member);
    QWidget* buildPermissionsRow(const MemberModel& member, QWidget* parent);
    QWidget* buildAddSheet();
    // The entry of a device code, or null when it has left the list.
    // The list's entry of a member by its key (MembersView::keyOf).
    MemberModel* entryOf(const QString& key);
    void setEntry(const QString& key, const MemberModel::Changes& changes);

    QCoro::Task<> showAddSheet();
    QCoro::Task<> addMember(QPointer<QWidget> sheet);
    QCoro::Task<> renameMember(MemberModel member);
    QCoro::Task<> changeRole(MemberModel member, QString role);
    QCoro::Task<> removeMember(MemberModel member);
    QCoro::Task<> setCanViewAccount(MemberModel member, bool value);
    QCoro::Task<> togglePermission(MemberModel member, QString id);

    QPointer<SmartAccountProvider> m_session;
    bool m_started = false;
    bool m_closing = false;
    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;

    QList<MemberModel> m_members;
    bool m_loading = true;
    bool m_error = false;
    // The chips' selection and saving state per device code, kept across rebuilds.
    QHash<QString, QStringList> m_selected;
    QSet<QString> m_permSaving;

    // The add sheet's state while it is open.
    QPointer<QWidget> m_addSheet;
    QString m_addCode;
    QString m_addName;
    QString m_addRole = QStringLiteral("read");
    bool m_addSaving = false;
    std::optional<QString> m_addError;
    bool m_addSheetHadAdmin = false;

    // The callback found in the session's slot, and the tag of the one installed here.
    std::function<void()> m_foundCallback;
    std::shared_ptr<int> m_callbackTag;
};
