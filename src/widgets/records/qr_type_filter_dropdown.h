#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "widgets/records/qr_sort_order.h"

class QRFilterSortSheet;

// The filter-and-sort button of the code lists and the bottom sheet it opens.
// It owns no data: the owner hands its selected type set (which the sheet
// changes in place), a count per type and its sort order, and is told of every
// change through the callbacks; it then redraws and calls setConfig again.
class QRTypeFilterDropdown : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QStringList types; // lower-case type keys to offer, in the owner's order
        std::shared_ptr<QSet<QString>> selected; // the owner's selection, changed in place
        std::function<int(const QString&)> countFor;
        std::function<void()> onChanged; // after every change of `selected`
        QRSortOrder sortOrder = QRSortOrder::createdDesc;
        std::function<void(QRSortOrder)> onSortChanged;
        bool showCreatedSort = false; // creation/scan/days tiles; else last-scan/scan tiles
    };

    explicit QRTypeFilterDropdown(Config config, QWidget* parent = nullptr);
    ~QRTypeFilterDropdown() override;

    void setConfig(Config config);
    const Config& config() const { return m_config; }

    // What the button shows now, and whether it is highlighted.
    QString label() const;
    bool isHighlighted() const;
    static QString labelFor(const QSet<QString>& selected, QRSortOrder order);
    static bool highlightedFor(const QSet<QString>& selected, QRSortOrder order);

    // The sheet's height: 52 per offered type plus 250 and the bottom inset and
    // 16, at least 220 and at most 85 % of the window's height (the window wins
    // when it is too low for 220).
    static int sheetHeight(int typeCount, int windowHeight, int bottomInset = 0);

    // Opens the sheet over the window (what a tap does); nothing outside a
    // window that shows overlays.
    void openSheet();
    // The open sheet, or null.
    QRFilterSortSheet* sheet() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Config m_config;
    QPointer<QRFilterSortSheet> m_sheet;
    bool m_pressed = false;
};
