#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

#include "models/qr_result.h"
#include "screens/records/records_lists.h"
#include "screens/records/records_parts.h"
#include "widgets/common/qr_actions_mixin.h"
#include "widgets/records/qr_sort_order.h"

class BusyIndicator;
class ProviderWatcher;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRCardList;
class QRTypeFilterDropdown;
class QStackedWidget;
class QToolButton;
template <typename T>
class PendingDeletions;
class UndoBanner;
class UndoCountdown;
class QVBoxLayout;

// One created code on its own, as a bottom sheet 75 % of the window high: the
// label (or the type's name), the creation time and the result card of the
// code's content.
class CodeDetailsSheet : public QWidget {
    Q_OBJECT
public:
    CodeDetailsSheet(const LocalQRCode& code, QRResult result, QWidget* window);

    const QRResult& result() const { return m_result; }
    void closeSheet();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRResult m_result;
    QWidget* m_window;
};

// The codes created on this device: search by label, filter by type, sort,
// open a code's details, view or save its image, delete one code or all with
// a 4-second undo, and start the creator, reloading when it closes. The screen
// changes the store only by deleting codes, when a deletion commits.
class QRMyCodesScreen : public QWidget, public QRActionsMixin {
    Q_OBJECT
public:
    enum class Body {
        loading,
        cleared, // a delete-all waits for its commit
        list,
        noResults,
        empty,
    };

    explicit QRMyCodesScreen(QWidget* parent = nullptr);
    ~QRMyCodesScreen() override;

    // Reads the codes and rebuilds the list (pending deletions are dropped).
    // Quietly: the list stays as it is until the new one is read, and pending
    // deletions keep their place (by id) and their undo delay.
    QCoro::Task<> load(bool quietly = false);
    // Starts the deletion of the code with this id, with undo.
    void deleteCode(const QString& id);
    void undoCodeDelete(const std::shared_ptr<UndoCountdown>& placeholder);
    QCoro::Task<> deleteAll();
    void undoDeleteAll();
    // Opens the creator and reloads once it closes.
    QCoro::Task<> openCreator();
    void showDetails(const QString& id);
    void setQuery(const QString& query);
    void setSortOrder(QRSortOrder order);

    const QList<CodeEntry>& entries() const { return m_entries; }
    const QList<int>& filtered() const { return m_filtered; }
    QStringList availableTypes() const;
    QSet<QString>& selectedTypes() { return *m_selected; }
    QRSortOrder sortOrder() const { return m_sortOrder; }
    bool isLoading() const { return m_loading; }
    Body body() const;

    QRCardList* list() const { return m_list; }
    QRTypeFilterDropdown* filterDropdown() const { return m_filter; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* emptyCreateButton() const { return m_emptyCreate; }
    QToolButton* deleteAllButton() const { return m_bar.deleteAll; }
    UndoBanner* clearedBanner() const { return m_clearedBanner; }
    CodeDetailsSheet* detailsSheet() const { return m_sheet; }

    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int indexOfCode(const QString& id) const;
    // The store's deletion of every code a committed delete-all took away.
    QCoro::Task<> deleteCodes(std::shared_ptr<QList<CodeEntry>> cleared);
    void dismissKeyboardAndFocus();
    void restyle();
    void startLoad();

    QList<CodeEntry> m_entries;
    QList<int> m_filtered;
    bool m_loading = true;
    QString m_query;
    std::shared_ptr<QSet<QString>> m_selected;
    QRSortOrder m_sortOrder = QRSortOrder::createdDesc;
    std::unique_ptr<PendingDeletions<LocalQRCode>> m_deletions;
    quint64 m_loadGeneration = 0;

    RecordsParts::RecordsBar m_bar;
    QWidget* m_filterRow;
    QRTypeFilterDropdown* m_filter;
    QLineEdit* m_search;
    QAction* m_searchIcon;
    QPushButton* m_create;
    QVBoxLayout* m_bannerSlot;
    UndoBanner* m_clearedBanner = nullptr;
    QStackedWidget* m_body;
    BusyIndicator* m_busy;
    QWidget* m_blank;
    QRCardList* m_list;
    QLabel* m_noResults;
    QWidget* m_empty;
    QLabel* m_emptyIcon;
    QLabel* m_emptyTitle;
    QLabel* m_emptyText;
    QPushButton* m_emptyCreate;
    QPointer<CodeDetailsSheet> m_sheet;
    ProviderWatcher* m_watcher;
    ReloadOnReturn* m_reloadOnReturn;
};
