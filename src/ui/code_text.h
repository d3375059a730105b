#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QWidget;

// The face of codes a person reads and types again: organisation codes, device
// codes, a code's number. They mix letters and digits, so the face is one the
// program ships whose zero carries a dot and whose I, l and 1 differ, never the
// system's fixed face, which may draw O and 0 alike.
class CodeText {
public:
    CodeText() = delete;

    // The family of the shipped face; loaded from the program's resources on
    // first use, so it holds before start-up has loaded the fonts too.
    static QString family();
    // `base` in the code face: its size and weight kept.
    static QFont font(const QFont& base);
    // Shows the widget's text in the code face, keeping its size and weight;
    // later size and weight changes keep the face.
    static void apply(QWidget* widget);
    // Whether the widget's font is the code face.
    static bool isApplied(const QWidget* widget);

    // A code inside a longer text: `length` characters from `start`.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Span&) const = default;
    };
    // `code` as a rich-text fragment in the code face (HTML-escaped).
    static QString html(const QString& code);
    // `text` as rich text for a label: HTML-escaped, its line breaks kept,
    // the parts `codes` (in order, not overlapping) in the code face.
    static QString richText(const QString& text, const QList<Span>& codes);
};
