#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "models/wallet_models.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;

// The organisation's wallet: its two balances with the balance requests
// (the special-requests card and the pending banner), the transactions with
// their type filter or the organisation's requests, the statistics, and a PDF
// report of it all. Balance and the unfiltered transactions come from the
// screen cache when the page opens; everything else is loaded every time.
//
// Loads are not serialised: each load and each filter change takes a new
// generation, and an answer of an older one is dropped, so the last request
// made decides what the page shows. The session's balance-added callback
// reloads the page while it is open. Leaving runs the exit ad gate first.
class WalletScreen : public QWidget {
    Q_OBJECT
public:
    // The tabs, in order.
    enum Tab {
        balanceTab = 0,
        transactionsTab = 1,
        statsTab = 2
    };
    // The filters of the transactions tab, in chip order.
    static const QStringList& filterKeys();

    explicit WalletScreen(QWidget* parent = nullptr);
    ~WalletScreen() override;

    bool isLoading() const { return m_loading; }
    bool isStatsLoading() const { return m_statsLoading; }
    const std::optional<WalletModel>& wallet() const { return m_wallet; }
    const std::optional<WalletStats>& stats() const { return m_stats; }
    const QList<WalletTransactionModel>& transactions() const { return m_transactions; }
    const QList<PurchaseRequestModel>& requests() const { return m_requests; }
    const std::optional<PurchaseRequestModel>& pendingRequest() const { return m_pendingRequest; }
    const std::optional<ContactSettings>& contactSettings() const { return m_contactSettings; }
    QString txFilter() const { return m_txFilter; }
    int currentTab() const;
    void setCurrentTab(int tab);

    // The request dialog's checks, as its buttons run them: the error key to
    // show, or none when the request may go.
    enum class Road {
        whatsapp,
        email,
        direct
    };
    static std::optional<QString> checkRequest(Road road, const QString& qrText, const QString& scanText,
                                               const std::optional<QString>& phone,
                                               const std::optional<QString>& email);

Q_SIGNALS:
    // A load, a filter's reload or a banner refresh has ended, its answer
    // shown or dropped as overtaken.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ---- State and loads (wallet_screen.cpp) ----
    void start();
    QCoro::Task<> load(bool silent, bool withBalance = true);
    QCoro::Task<> loadTransactions();
    QCoro::Task<QList<PurchaseRequestModel>> loadRequestList();
    QCoro::Task<> reloadPendingRequest();
    void attachBalanceCallback();
    void selectFilter(const QString& key);
    QCoro::Task<> leave();
    QCoro::Task<> sharePdf();
    QString orgCode() const;
    QString languageCode() const;

    // ---- Views (wallet_screen_tabs.cpp) ----
    void buildFrame();
    void rebuild();
    void rebuildBalanceTab();
    void rebuildTransactionsTab();
    void rebuildStatsTab();
    void styleTabButtons();
    QWidget* balanceCard(const QString& name, qint64 value, const QString& labelKey, char32_t icon,
                         const QColor& color);
    QWidget* txTile(const WalletTransactionModel& tx);
    QWidget* requestTile(const PurchaseRequestModel& request);
    QWidget* emptyState(char32_t icon);

    // ---- Balance requests (wallet_screen_requests.cpp) ----
    QWidget* specialRequestsSection();
    QWidget* pendingBanner(const PurchaseRequestModel& request);
    QCoro::Task<> openRequestDialog();
    QWidget* buildRequestDialog();
    QCoro::Task<> sendCodeRequest(qint64 qr, qint64 scan, Road road);
    QCoro::Task<> sendDirectRequest(std::optional<QString> email, std::optional<QString> phone, qint64 qr, qint64 scan);
    QCoro::Task<> showMissingContactDialog(bool settingsAllowed);
    QCoro::Task<> showSentDialog();

    SmartAccountProvider* m_session = nullptr;
    QPointer<SmartAccountProvider> m_attachedProvider;
    bool m_started = false;
    bool m_leaving = false;

    std::optional<WalletModel> m_wallet;
    std::optional<WalletStats> m_stats;
    QList<WalletTransactionModel> m_transactions;
    std::optional<PurchaseRequestModel> m_pendingRequest;
    QList<PurchaseRequestModel> m_requests;
    std::optional<ContactSettings> m_contactSettings;
    bool m_loading = true;
    bool m_statsLoading = true;
    QString m_txFilter = QStringLiteral("all");
    quint64 m_loadGeneration = 0;
    quint64 m_txGeneration = 0;
    quint64 m_pendingGeneration = 0;

    ScreenTitleBar* m_bar = nullptr;
    QAbstractButton* m_pdfButton = nullptr;
    QAbstractButton* m_refreshButton = nullptr;
    QWidget* m_tabBar = nullptr;
    QList<QAbstractButton*> m_tabButtons;
    QStackedWidget* m_body = nullptr; // progress, failed, tabs
    QWidget* m_progressPage = nullptr;
    QWidget* m_failedPage = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QList<QWidget*> m_tabBodies;
    QList<QVBoxLayout*> m_tabRows;
};
