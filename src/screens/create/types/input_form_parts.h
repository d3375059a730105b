#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "themes/base_theme.h"

class IconTextButton;
class QLabel;

// Pieces the one-form input screens share.
namespace InputFormParts {

// URI-component encoding: the UTF-8 bytes of the text, each byte other than
// A-Z a-z 0-9 - _ . ! ~ * ' ( ) written as "%" and two upper-case hex digits
// (a space is %20, never "+").
QString encodeUriComponent(const QString& text);

// An outlined button of an input form: a small icon and a label in `color`,
// greyed while disabled.
IconTextButton* makeOutlinedButton(char32_t glyph, QWidget* parent = nullptr);
void styleOutlinedButton(IconTextButton* button, char32_t glyph, const QColor& color, const ThemeData& theme,
                         int fontPx = 14);

} // namespace InputFormParts

// The rounded, bordered card an input screen draws its form in: the surface
// colour, radius 16, a 1-pixel border (the outline colour at 30 % unless the
// screen marks an error) and a soft shadow. A click on the card outside a
// field takes the keyboard focus away.
class InputFormCard : public QWidget {
    Q_OBJECT
public:
    explicit InputFormCard(QWidget* parent = nullptr);

    // The room kept around the card's face for its shadow.
    static constexpr int kShadowRoom = 4;

    void setColors(const QColor& fill, const QColor& border, const QColor& shadow);
    QColor borderColor() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    QColor m_shadow;
};

// A note under a field: the error box (error colour at 10 %, border at 30 %,
// radius 6, margin 8) or the hint box (primary container at 30 %, radius 8,
// margin 12), an icon and a wrapped text.
class InputNoteBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind { error, hint };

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
