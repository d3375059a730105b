#pragma once

#include <QWidget>

class QLabel;
class RevealCountBadge;

// How often a result's content was scanned: an eye icon, the text
// "scanCountLabel" and the reveal-count badge. A count below 1 hides the row.
// The organisation's scan page sets `revealScanCountPro`: its badge then
// passes the organisation's ad placement.
class ScanCountRow : public QWidget {
    Q_OBJECT
public:
    explicit ScanCountRow(QWidget* parent = nullptr, bool revealScanCountPro = false);

    void setCount(int count);
    int count() const { return m_count; }
    RevealCountBadge* badge() const { return m_badge; }
    bool revealScanCountPro() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    int m_count = 0;
    QLabel* m_icon;
    QLabel* m_label;
    RevealCountBadge* m_badge;
};
