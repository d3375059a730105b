#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "models/developer_models.h"
#include "models/wallet_models.h"
#include "screens/console/dev_sort.h"

class QAbstractButton;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class ScreenTitleBar;
class SmartAccountProvider;

// The operators' console. It opens on a hub of section cards; a card shows its
// section in place of the hub under the same bar, whose back arrow returns to
// the hub. The screen owns what its sections share: the operator's rights, the
// account list with its search and sort, and the request list with its status
// filter. Every backend call carries the organisation code, device code and
// administrator session token of the signed-in session.
//
// Loads are not serialised: each accounts or requests load takes a generation,
// and an answer overtaken by a newer load of the same list is dropped, so the
// last search or filter decides what the section shows. Only a successful load
// with an empty search (accounts) or the "pending" filter (requests) writes
// the screen cache.
class DeveloperScreen : public QWidget {
    Q_OBJECT
public:
    // The sections, in card order; none shows the hub.
    enum class DevSection {
        none = -1,
        accounts = 0,
        requests,
        ads,
        templates,
        settings
    };

    // `tab` 1 opens the requests section, anything else the hub.
    explicit DeveloperScreen(int tab = 0, QWidget* parent = nullptr);
    ~DeveloperScreen() override;

    DevSection section() const { return m_section; }
    void showSection(DevSection section);
    // The bar title key of a section (the hub's for none).
    static QString sectionTitleKey(DevSection section);

    // ---- Shared state ----
    const QList<DevAccountModel>& accounts() const { return m_accounts; }
    QList<DevAccountModel> sortedAccounts() const;
    bool accountsLoading() const { return m_accountsLoading; }
    bool accountsFailed() const { return m_accountsFailed; }
    const QList<PurchaseRequestModel>& requests() const { return m_requests; }
    bool requestsLoading() const { return m_requestsLoading; }
    bool requestsFailed() const { return m_requestsFailed; }
    QString statusFilter() const { return m_statusFilter; }
    DevSortField sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }
    bool isAdmin() const { return m_isAdmin; }
    const QStringList& permissions() const { return m_permissions; }
    bool canBalance() const;
    bool canDelete() const;
    bool canContact() const;
    bool rightsKnown() const { return m_rightsKnown; }
    QLineEdit* searchField() const { return m_search; }

    // The session's identity, as every console call carries it.
    QString orgCode() const;
    QString deviceCode() const;
    QString sessionToken() const;

    // ---- Operations offered to the sections ----
    QCoro::Task<> loadAccounts(bool silent = false);
    QCoro::Task<> loadRequests(bool silent = false);
    // Sets the status filter and, with the balance right, reloads the requests.
    void changeFilter(const QString& status);
    // Taps a row of the sort sheet: the current field reverses the direction,
    // another becomes current (ascending for name, descending otherwise).
    void pickSortField(DevSortField field);
    QCoro::Task<> showSortSheet();

    QCoro::Task<bool> showAddBalanceSheet(std::optional<DevAccountModel> account);
    QCoro::Task<bool> showDeductBalanceSheet(std::optional<DevAccountModel> account);
    // The balance sheet; `add` false deducts. The initial values prefill it.
    struct BalanceSheetStart {
        std::optional<qint64> qr;
        std::optional<qint64> scan;
        std::optional<QString> kind; // "gift" or "request"
        std::optional<QString> notes;
    };
    // Completes with whether a call of its submit succeeded (false when cancelled).
    QCoro::Task<bool> showBalanceSheet(bool add, std::optional<DevAccountModel> account, BalanceSheetStart start);
    QCoro::Task<> deleteAccount(DevAccountModel account);
    QCoro::Task<> fulfill(PurchaseRequestModel request);
    QCoro::Task<> reject(PurchaseRequestModel request);
    QCoro::Task<> openAccountDetails(DevAccountModel account);
    // Applies a balance request handed back by the request-code scanner.
    QCoro::Task<> addBalanceFromRequest(QString accountCode, qint64 qrAmount, qint64 scanAmount, QString note);
    // Opens the contact settings editor when the contact right is held.
    void showContactSettings();
    // Stores the templates section's publish action; its bar button shows in that section.
    void registerPublishAction(std::function<void()> action);

    // The display text of a failed write's reply (ConsoleReplyText): a code
    // of the console functions reads as its sentence, "no_internet" as no
    // connection, an absent or empty message as a connection error, and any
    // other message is shown as it stands.
    static QString errMsg(const ordered_json& reply);

Q_SIGNALS:
    // The rights reply or a load has been applied (or dropped as overtaken).
    void rightsSettled();
    void accountsSettled();
    void requestsSettled();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A section the hub offers: its card and, once first shown, its page. A
    // page is made once per console; `reload` reads its content again each
    // time the section opens after that (and on the refresh button or F5),
    // and `applyRights`, when given, hands the page the operator's rights
    // when it is made and when the rights reply arrives, so the page keeps
    // what is typed into it.
    struct HostedSection {
        DevSection section;
        char32_t icon;
        QColor accent;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> reload;
        std::function<void(QWidget*)> applyRights;
        QPointer<QWidget> page;
    };
    void hostSections();
    void hostSection(DevSection section, char32_t icon, QColor accent, std::function<QWidget*()> make,
                     std::function<void(QWidget*)> reload, std::function<void(QWidget*)> applyRights = {});
    HostedSection* hosted(DevSection section);
    // Reads a list again without hiding what it shows (silent) while it holds
    // rows, with the progress view while it is empty or failed.
    void reloadAccounts();
    void reloadRequests();

    void start();
    QCoro::Task<> loadPermissions();
    void buildFrame();
    void rebuildHub();
    void refreshBar();
    // Keeps the balance button at the window's end corner.
    void placeBalanceFab();
    void refreshSections();
    void applyTheme();
    // The request-code scanner card shows (with the contact right) once the
    // scanner page is opened by openScanner().
    bool offersScanner() const;
    QCoro::Task<> openScanner();
    void refreshCurrent();
    void removeAccountLocally(const QString& code);
    void removeRequestLocally(const QString& id);
    // Puts a request back at the front unless one with its id is listed.
    void restoreRequest(const PurchaseRequestModel& request);

    SmartAccountProvider* m_session = nullptr;
    bool m_started = false;
    int m_openTab = 0;
    DevSection m_section = DevSection::none;

    QList<DevAccountModel> m_accounts;
    bool m_accountsLoading = true;
    bool m_accountsFailed = false;
    DevSortField m_sortField = DevSortField::name;
    bool m_sortAscending = true;
    QList<PurchaseRequestModel> m_requests;
    bool m_requestsLoading = true;
    bool m_requestsFailed = false;
    QString m_statusFilter = QStringLiteral("pending");
    bool m_isAdmin = false;
    QStringList m_permissions;
    bool m_rightsKnown = false;
    std::function<void()> m_publishAction;
    quint64 m_accountsGeneration = 0;
    quint64 m_requestsGeneration = 0;

    QList<HostedSection> m_sections;
    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_sortButton = nullptr;
    QToolButton* m_publishButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QAbstractButton* m_balanceFab = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_hub = nullptr;
    QWidget* m_hubGrid = nullptr;
};
