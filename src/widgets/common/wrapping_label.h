#pragma once

#include <QString>
#include <QWidget>

class QTextLayout;

// A read-only text that wraps at word boundaries and, where a word is longer
// than the line (links, keys, addresses), inside the word. Its height follows
// its width. The text runs in its own direction (an address stays left to
// right in a right-to-left screen) and lines up with the leading edge. Line
// breaks in the text (LF, CRLF, CR) start new lines.
class WrappingLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit WrappingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the text out into `layout` for `width`; answers the height used.
    double layOut(QTextLayout& layout, double width) const;

    QString m_text;
};
