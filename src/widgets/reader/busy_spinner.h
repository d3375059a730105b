#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator: an arc that turns while the
// widget is shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QColor color, int diameter = 36, QWidget* parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor m_color;
    int m_diameter;
    int m_angle = 0;
    QTimer m_timer;
};
