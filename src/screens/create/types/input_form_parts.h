#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/theme/base_theme.h"

class IconTextButton;
class QLabel;

// Pieces the one-form input screens share.
namespace InputFormParts {

// An outlined button of an input form: a small icon and a label in `color`,
// greyed while disabled.
IconTextButton* makeOutlinedButton(char32_t glyph, QWidget* parent = nullptr);
void styleOutlinedButton(IconTextButton* button, char32_t glyph, const QColor& color, const ThemeData& theme,
                         int fontPx = 14);

} // namespace InputFormParts

// A note under a field: the error box (error colour at 10 %, border at 30 %,
// radius 6, margin 8) or the hint box (primary container at 30 %, radius 8,
// margin 12), an icon and a wrapped text.
class InputNoteBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        error,
        hint
    };

    explicit InputNoteBox(QWidget* parent = nullptr);

    void setNote(Kind kind, const QString& text, const ThemeData& theme);
    Kind kind() const { return m_kind; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind = Kind::hint;
    QColor m_fill;
    QColor m_border;
    double m_radius = 8;
    QLabel* m_icon;
    QLabel* m_text;
};
