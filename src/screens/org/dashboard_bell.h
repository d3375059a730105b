#pragma once

#include <QToolButton>

// The notifications bell of the dashboard's bar: the bell icon with a small
// red badge at its top end corner while there are unread notifications,
// reading the count for 1 to 9 and "9+" from 10 on.
class DashboardBell : public QToolButton {
    Q_OBJECT
public:
    explicit DashboardBell(QWidget* parent = nullptr);

    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    // What the badge reads; empty when it is hidden.
    QString badgeText() const { return badgeText(m_count); }
    static QString badgeText(qint64 count);
    void applyTheme(const QColor& ink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count = 0;
};
