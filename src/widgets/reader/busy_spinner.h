#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;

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

// The image intakes' "reading" view: a spinner over a centred "qrReaderReading"
// line (object names "processingView" and "processingLabel"); `restyle` takes the
// theme and language of `context`.
class ReadingProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ReadingProgressView(QWidget* context, QWidget* parent = nullptr);
    void restyle(QWidget* context);

private:
    BusySpinner* m_spinner;
    QLabel* m_label;
};
