#pragma once

#include <QCheckBox>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "widgets/records/qr_type_filter_dropdown.h"

class QAbstractButton;
class QScrollArea;
class ToggleSortTile;
class QRTypeCheckTile;

// The bottom sheet of the filter-and-sort button: sort tiles and one check tile
// per offered type. It keeps its own copy of the order (taken when it opens),
// changes the owner's selected set in place and tells the owner through the
// button's callbacks, which run only while the button still exists.
class QRFilterSortSheet : public QWidget {
    Q_OBJECT
public:
    QRFilterSortSheet(QRTypeFilterDropdown::Config config, QRTypeFilterDropdown* opener, QWidget* window);

    QRSortOrder order() const { return m_order; }
    QList<ToggleSortTile*> sortTiles() const { return m_sortTiles; }
    QList<QRTypeCheckTile*> typeTiles() const { return m_typeTiles; }
    QRTypeCheckTile* typeTile(const QString& type) const;
    QAbstractButton* allButton() const { return m_all; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct SortPair {
        char32_t icon;
        QRSortOrder desc;
        QRSortOrder asc;
        QColor accent;
    };
    void tapSort(const SortPair& pair);
    void toggleType(const QString& type, bool checked);
    void clearTypes();
    void refresh();
    void notifySort();
    void notifyChanged();

    QRTypeFilterDropdown::Config m_config;
    QPointer<QRTypeFilterDropdown> m_opener;
    QWidget* m_window;
    QRSortOrder m_order;
    QList<SortPair> m_pairs;
    QList<ToggleSortTile*> m_sortTiles;
    QList<QRTypeCheckTile*> m_typeTiles;
    QAbstractButton* m_all = nullptr;
    QScrollArea* m_scroll;
};

// One check tile of the sheet: a check box in the type's colour, the type's icon
// and name, and a pill with the number of entries of that type.
class QRTypeCheckTile : public QCheckBox {
    Q_OBJECT
public:
    QRTypeCheckTile(QString type, int count, QWidget* parent = nullptr);
    QString type() const { return m_type; }
    int count() const { return m_count; }
    QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString m_type;
    int m_count;
};
