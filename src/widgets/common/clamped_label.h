#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QFont;

// A plain-text label shown in at most a given number of lines: the text wraps
// at word boundaries (inside a word longer than a line), its own line breaks
// start new lines, and when it goes on past the last line that line ends with
// an ellipsis; the whole text is then its tooltip. Its height follows its
// width, so a layout always gives it the room of the lines it shows and never
// cuts a line through.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    // The whole text; text() is what is shown at the current width.
    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    int maxLines() const { return m_maxLines; }

    // The lines `text` takes in `width`, at most `maxLines`, each trimmed; the
    // last one cut with an ellipsis when the text goes on.
    static QStringList clampLines(const QString& text, const QFont& font, double width, int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text shown at a width of the whole label.
    QString shownFor(int width) const;
    int heightOf(const QString& shown) const;
    void showLines();

    QString m_fullText;
    int m_maxLines;
};
