#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>

#include "ui/code_text.h"

class QFont;

// A plain-text label shown in at most a given number of lines: the text wraps
// at word boundaries (inside a word longer than a line), its own line breaks
// start new lines, and when it goes on past the last line that line ends with
// an ellipsis; the whole text is then its tooltip. Its height follows its
// width, so a layout always gives it the room of the lines it shows and never
// cuts a line through. Parts of the text may be codes, shown in the code face
// (CodeText) and measured in it when the lines are laid out.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    // The whole text; text() is what is shown at the current width.
    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    int maxLines() const { return m_maxLines; }
    // The parts of the full text shown in the code face (none by default).
    void setCodeSpans(const QList<CodeText::Span>& codes);
    const QList<CodeText::Span>& codeSpans() const { return m_codes; }
    // The lines shown at the current width as plain text, joined by "\n"
    // (text() is rich text while there are code spans).
    QString shownText() const;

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
    // The text shown at a width of the whole label (rich text while there are code spans).
    QString shownFor(int width, QString* plain = nullptr) const;
    int heightOf(const QString& shown) const;
    void showLines();

    QString m_fullText;
    QList<CodeText::Span> m_codes;
    int m_maxLines;
};
