#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "models/qr_result.h"
#include "models/qr_scan_record.h"

class AnimatedSettingsCard;
class QLabel;
class QToolButton;
class QVBoxLayout;
class UndoCountdown;

// The details of one history group, as a bottom sheet 85 % of the window high:
// what the content means, rebuilt from the group's stored fields, and every
// scan with its time. Single scans are deleted with a 4-second undo; deleting
// the last one closes the sheet and hands the group to the history list, which
// deletes it with its own undo. The PDF button exports the group as it was
// when the sheet opened.
class HistoryDetailsSheet : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onDelete; // the list deletes the whole group with undo
        // A scan deletion committed: the list starts it in the store and reloads.
        std::function<void(const QString& scanId)> onScanDeleted;
    };

    // One row of the scan list: a scan, or the placeholder of its pending deletion.
    struct Item {
        QRScanRecord scan;
        std::shared_ptr<UndoCountdown> pending;
    };

    HistoryDetailsSheet(QRRecordGroup group, Callbacks callbacks, QWidget* window);
    ~HistoryDetailsSheet() override;

    // The result shown: the kind named exactly by the group's type (text when
    // none is), one field per stored parsed field, the raw data.
    static QRResult resultOf(const QRRecordGroup& group);

    void deleteScan(const QString& scanId);
    void undoDelete(const std::shared_ptr<UndoCountdown>& placeholder);
    QCoro::Task<> exportPDF();
    void closeSheet();

    const QRRecordGroup& group() const { return m_group; }
    const QList<Item>& items() const { return m_items; }
    int scanCount() const;
    QLabel* pill() const { return m_pill; }
    AnimatedSettingsCard* resultCard() const { return m_resultCard; }
    AnimatedSettingsCard* scansCard() const { return m_scansCard; }
    QToolButton* pdfButton() const { return m_pdf; }
    // The delete button of a scan's row, or null when the row shows its banner.
    QToolButton* deleteButton(const QString& scanId) const;
    QWidget* bannerOf(const QString& scanId) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void commit(const std::shared_ptr<UndoCountdown>& placeholder);
    int indexOfPlaceholder(const UndoCountdown* placeholder) const;
    void rebuildItems();
    void restyle();

    QRRecordGroup m_group;
    Callbacks m_callbacks;
    QWidget* m_window;
    QList<Item> m_items;
    bool m_resultExpanded = true;
    bool m_scansExpanded = true;

    QLabel* m_typeName;
    QLabel* m_date;
    QLabel* m_pill;
    QToolButton* m_pdf;
    AnimatedSettingsCard* m_resultCard;
    AnimatedSettingsCard* m_scansCard;
    QWidget* m_scanList;
    QVBoxLayout* m_scanColumn;
};
