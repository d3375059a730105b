#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "screens/org/org_code_lists.h"
#include "widgets/records/qr_sort_order.h"

class OrgCardPictures;
class OrgCodeEmptyState;
class OrgDetailsSheet;
class QFont;
class QPainter;
class QRectF;
struct QRCard;
struct ThemeData;
class QLabel;
class QPushButton;
class QRCardList;
class QRSearchBar;
class QRTypeFilterDropdown;
class QStackedWidget;
class QToolButton;
class ScreenTitleBar;
class SearchTextController;
class UndoBarController;
template <typename T>
class PendingDeletions;

// The organisation's codes ("QR Log"): loaded through the "org_codes" cache
// (a fresh entry shows without a request, a stale one shows and reloads
// silently), codes past their expiry expired on the backend, filtered by type,
// searched and sorted, one painted card per code. Every member downloads
// codes; a page opened with `deletesCodes` (every member of an ordinary
// organisation, only the administrator of the operators' one) deletes them,
// without acting for the organisation only those its own device created (a
// 4-second undo, sent at once when the page closes), and is offered delete
// nowhere else: no slide action, menu entry, Delete key or details-sheet button;
// administrators also pause and resume them and delete them all behind an
// undo bar (sent when the bar's delay ends or the page closes; until every
// deletion is answered those codes stay hidden from reloads, and the list
// reloads after). The filtered list exports as one PDF report. Every backend call
// carries the organisation code, the device code and the session token the
// page was opened with. The client drops the cache entries a change makes
// stale once the backend accepts it (ProCacheChanges), so the next opening
// loads what the backend now holds.
class SmartAccountCodesScreen : public QWidget {
    Q_OBJECT
public:
    enum class Body {
        loading,
        failed,
        list,
        empty,
    };

    SmartAccountCodesScreen(QString orgCode, QString deviceCode, bool isAdmin, bool deletesCodes,
                            std::optional<QString> sessionToken, QWidget* parent = nullptr);
    ~SmartAccountCodesScreen() override;

    // ---- What the page shows (tests and the screenshot tool read these) -----
    Body body() const;
    const QList<OrgEntry>& entries() const { return m_entries; }
    // Positions in entries() after the type filter and the search.
    QList<int> filtered() const;
    // The code entries among filtered(), in order.
    QList<OrgCodeModel> filteredCodes() const;
    int indexOfCode(const QString& fullCode) const;
    bool isAdmin() const { return m_isAdmin; }
    bool deletesCodes() const { return m_deletesCodes; }
    // Whether this page deletes `code`: a page that acts for the organisation
    // any code, else only the codes this device created (the backend serves
    // another device's code to the administrator's session alone).
    bool deletes(const OrgCodeModel& code) const;
    bool isExporting() const { return m_exporting; }
    // A confirmed delete-all waits in its undo delay (its codes stay hidden
    // from every load until its deletions are answered).
    bool isDeleteAllPending() const;
    QRSortOrder sortOrder() const { return m_sortOrder; }
    QSet<QString> selectedTypes() const { return *m_selected; }
    QString searchText() const { return m_searchText; }

    ScreenTitleBar* titleBar() const { return m_bar; }
    QToolButton* exportButton() const { return m_export; }
    QToolButton* deleteAllButton() const { return m_deleteAll; }
    QToolButton* refreshButton() const { return m_refresh; }
    QRCardList* list() const { return m_list; }
    OrgCardPictures* cardPictures() const { return m_pictures; }
    QRTypeFilterDropdown* typeFilter() const { return m_filter; }
    QLabel* countPill() const { return m_count; }
    QRSearchBar* searchBar() const { return m_search; }
    QLabel* noResultsLabel() const { return m_noResults; }
    OrgCodeEmptyState* emptyState() const { return m_empty; }
    QWidget* failureView() const { return m_failed; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }

    // ---- What the page does --------------------------------------------------
    QCoro::Task<> load(bool silent = false);
    void setSortOrder(QRSortOrder order); // then a full load
    void setSearchText(const QString& text);
    void deleteCode(const QString& fullCode);
    QCoro::Task<> deleteAll();
    QCoro::Task<> toggleStatus(QString fullCode);
    QCoro::Task<> downloadImage(QString fullCode);
    // The one-code report (reached from the code's details).
    QCoro::Task<> sharePDF(OrgCodeModel code);
    QCoro::Task<> exportAllPDF();
    // Opens the details sheet of the code with this full code.
    void showDetails(const QString& fullCode);
    // The edit of a code from its details: refused for an expired code, else
    // the edit sheet, then applyEdit() with what it returns; the updated code,
    // or none when refused, cancelled or not sent.
    QCoro::Task<std::optional<OrgCodeModel>> edit(QString fullCode);
    // The analytics of a code, as its details sheet opened with it.
    void openAnalytics(const OrgCodeModel& code);
    // The details sheet open now, or null.
    OrgDetailsSheet* detailsSheet() const;
    // Sends an edit of the code with this full code and applies it to the
    // current entry: the updated code, or none when refused or not sent.
    QCoro::Task<std::optional<OrgCodeModel>> applyEdit(QString fullCode, PendingEditResult edit);
    // A code changed elsewhere (the details sheet) replaces its entry.
    void replaceCode(const OrgCodeModel& updated);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct ClearBatch;

    void buildBody();
    void restyle();
    void refresh();
    void showEntries(const QList<OrgCodeModel>& codes);
    void sweepExpired(const QList<OrgCodeModel>& codes);
    QCoro::Task<> expireOne(OrgCodeModel code);
    QList<QRCard> cards(const QList<int>& rows) const;
    void paintCard(QPainter& painter, const QRectF& box, int row, const QRCard& card, const ThemeData& theme,
                   Qt::LayoutDirection direction, const QFont& base) const;
    const OrgCodeModel* codeAtRow(int row) const;
    void undoDeleteAll(const std::shared_ptr<ClearBatch>& batch);
    // Takes the codes of a delete-all under way out of freshly loaded entries.
    void hideClearedCodes();
    bool isShownPage() const;

    static QCoro::Task<> sendDelete(QPointer<SmartAccountCodesScreen> self, QString orgCode, QString deviceCode,
                                    std::optional<QString> token, OrgCodeModel code, int index);
    static QCoro::Task<> commitDeleteAll(QPointer<SmartAccountCodesScreen> self, std::shared_ptr<ClearBatch> batch,
                                         QString orgCode, QString deviceCode, std::optional<QString> token);

    QString m_orgCode;
    QString m_deviceCode;
    bool m_isAdmin;
    bool m_deletesCodes;
    std::optional<QString> m_sessionToken;

    QList<OrgEntry> m_entries;
    QList<int> m_shown; // positions in m_entries of the list's rows
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_exporting = false;
    QString m_searchText;
    std::shared_ptr<QSet<QString>> m_selected;
    QRSortOrder m_sortOrder = QRSortOrder::createdDesc;
    quint64 m_loadGeneration = 0;
    std::shared_ptr<ClearBatch> m_clearedBatch;

    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_export = nullptr;
    QWidget* m_exportBusy = nullptr;
    QToolButton* m_deleteAll = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_busy = nullptr;
    QWidget* m_failed = nullptr;
    QLabel* m_failedIcon = nullptr;
    QLabel* m_failedText = nullptr;
    QPushButton* m_tryAgain = nullptr;
    OrgCodeEmptyState* m_empty = nullptr;
    QWidget* m_listPage = nullptr;
    QRTypeFilterDropdown* m_filter = nullptr;
    QLabel* m_count = nullptr;
    SearchTextController* m_searchController = nullptr;
    QRSearchBar* m_search = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QRCardList* m_list = nullptr;
    QLabel* m_noResults = nullptr;
    OrgCardPictures* m_pictures = nullptr;
    std::unique_ptr<PendingDeletions<OrgCodeModel>> m_deletions;
    QPointer<OrgDetailsSheet> m_detailsSheet;
};
