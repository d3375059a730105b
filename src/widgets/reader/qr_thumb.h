#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

// A plain QR code of a text, drawn module by module (level L, the smallest
// version that holds the text), without quiet zone: the caller puts it in a
// padded white box. A text no version can hold shows a faint QR-code icon
// instead. The control is square: its height follows its width.
class QrThumb : public QWidget {
    Q_OBJECT
public:
    explicit QrThumb(const QString& data, const QColor& color = Qt::black, QWidget* parent = nullptr);

    QString data() const { return m_data; }
    void setData(const QString& data);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Modules per side; 0 when the text could not be encoded (the icon shows).
    int moduleCount() const { return m_size; }
    bool isDark(int row, int column) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(96, 96); }

    // Fills every dark module of an n x n matrix over a square of side `side`;
    // each square is half a pixel larger than its cell so that neighbours
    // overlap and no hairline gaps show.
    static void paintModules(QPainter& painter, double side, int n, const std::vector<bool>& dark, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void encode();

    QString m_data;
    QColor m_color;
    int m_size = 0;
    std::vector<bool> m_modules;
};
