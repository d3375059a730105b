#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

#include "screens/records/history_details_sheet.h"
#include "screens/records/records_lists.h"
#include "screens/records/records_parts.h"
#include "widgets/common/qr_actions_mixin.h"
#include "widgets/records/qr_sort_order.h"

class BusyIndicator;
class EmptyStateWidget;
class IconNavBtn;
class ProviderWatcher;
class QLabel;
class QRCardList;
class QRTypeFilterDropdown;
class QStackedWidget;
class QToolButton;
template <typename T>
class PendingDeletions;
class UndoBanner;
class UndoCountdown;

// The scan history: one card per scanned content with its number of scans.
// The user filters by type, sorts, opens a group's details, views or saves its
// image, deletes one group or the whole history with a 4-second undo, exports
// the listed groups as one PDF and moves on to the reader or to the created
// codes. The screen never writes the history itself: it reads the groups once
// per load and asks the store to delete when a deletion commits.
class QRRecordsScreen : public QWidget, public QRActionsMixin {
    Q_OBJECT
public:
    enum class Body {
        loading,
        cleared, // a delete-all waits for its commit
        empty,
        list,
    };

    explicit QRRecordsScreen(QWidget* parent = nullptr);
    ~QRRecordsScreen() override;

    // Reads the history and rebuilds the list (pending deletions are dropped).
    // Quietly: the list stays as it is until the new one is read, and pending
    // deletions keep their place (by raw data) and their undo delay.
    QCoro::Task<> load(bool quietly = false);
    // Starts the deletion of the group with this raw data, with undo.
    void deleteGroup(const QString& rawData);
    // Puts back the group of a pending deletion.
    void undoGroupDelete(const std::shared_ptr<UndoCountdown>& placeholder);
    // Asks, then clears everything with undo.
    QCoro::Task<> deleteAll();
    void undoDeleteAll();
    // The shown groups as one PDF report.
    QCoro::Task<> exportPDF();
    void showDetails(const QString& rawData);
    void setSortOrder(QRSortOrder order);

    const QList<HistoryEntry>& entries() const { return m_entries; }
    // The positions in entries() of what the list shows.
    const QList<int>& filtered() const { return m_filtered; }
    QStringList availableTypes() const;
    QSet<QString>& selectedTypes() { return *m_selected; }
    QRSortOrder sortOrder() const { return m_sortOrder; }
    bool isLoading() const { return m_loading; }
    bool isClearPending() const;
    Body body() const;

    QRCardList* list() const { return m_list; }
    QRTypeFilterDropdown* filterDropdown() const { return m_filter; }
    QLabel* countBadge() const { return m_count; }
    QLabel* noResultsLabel() const { return m_noResults; }
    QToolButton* pdfButton() const { return m_pdf; }
    QToolButton* deleteAllButton() const { return m_bar.deleteAll; }
    QToolButton* refreshButton() const { return m_bar.refresh; }
    IconNavBtn* readerButton() const { return m_readerBtn; }
    IconNavBtn* createdButton() const { return m_createdBtn; }
    EmptyStateWidget* emptyState() const { return m_empty; }
    UndoBanner* clearedBanner() const { return m_clearedBanner; }
    HistoryDetailsSheet* detailsSheet() const { return m_sheet; }

    // Redraws from the state (what every change ends with).
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int indexOfGroup(const QString& rawData) const;
    void restyle();
    void startLoad();

    QList<HistoryEntry> m_entries;
    QList<int> m_filtered;
    bool m_loading = true;
    std::shared_ptr<QSet<QString>> m_selected;
    QRSortOrder m_sortOrder = QRSortOrder::lastScanDesc;
    std::unique_ptr<PendingDeletions<QRRecordGroup>> m_deletions;
    quint64 m_loadGeneration = 0;

    RecordsParts::RecordsBar m_bar;
    QToolButton* m_pdf;
    QStackedWidget* m_body;
    BusyIndicator* m_busy;
    QWidget* m_clearedPage;
    UndoBanner* m_clearedBanner = nullptr;
    EmptyStateWidget* m_empty;
    QStackedWidget* m_listStack;
    IconNavBtn* m_readerBtn;
    IconNavBtn* m_createdBtn;
    QRTypeFilterDropdown* m_filter;
    QLabel* m_count;
    QRCardList* m_list;
    QLabel* m_noResults;
    QPointer<HistoryDetailsSheet> m_sheet;
    ProviderWatcher* m_watcher;
    ReloadOnReturn* m_reloadOnReturn;
};
