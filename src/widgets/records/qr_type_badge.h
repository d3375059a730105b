#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

// The small chip that names a content type: the label in the type's colour on
// a faint box of that colour. The card list paints it through paint(); other
// cards place the widget.
class QRTypeBadge : public QWidget {
    Q_OBJECT
public:
    QRTypeBadge(QString label, QColor color, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QFont font();
    // The chip's size for a label.
    static QSizeF size(const QString& label);
    // Paints the chip with its top-left corner at `topLeft`; returns its size.
    static QSizeF paint(QPainter& painter, QPointF topLeft, const QString& label, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
};
