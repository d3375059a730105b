#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "widgets/records/qr_sort_order.h"

class QVariantAnimation;

// One sort tile of the filter-and-sort sheet: an icon box, the label of the
// tile's descending or ascending order and an arrow. It holds no state of its
// own: the sheet sets what it shows and is told of taps.
class ToggleSortTile : public QWidget {
    Q_OBJECT
public:
    struct Values {
        char32_t icon = 0;
        QString descLabel;
        QString ascLabel;
        bool isDesc = true; // false only while the current order is the tile's ascending one
        bool isActive = false; // the current order is one of the tile's two
        QColor accent;
        std::function<void()> onTap;
    };

    explicit ToggleSortTile(Values values, QWidget* parent = nullptr);
    void setValues(Values values);
    const Values& values() const { return m_values; }

    QString label() const { return m_values.isDesc ? m_values.descLabel : m_values.ascLabel; }
    // The arrow points up only for an active tile with its ascending order.
    bool arrowUp() const { return m_values.isActive && !m_values.isDesc; }

    // The order a tap selects: the ascending one when the current order is the
    // descending one, else the descending one.
    static QRSortOrder next(QRSortOrder current, QRSortOrder desc, QRSortOrder asc)
    {
        return current == desc ? asc : desc;
    }

    QSize sizeHint() const override { return {320, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Values m_values;
    QVariantAnimation* m_fade; // 0 inactive .. 1 active
    bool m_pressed = false;
};
