#pragma once

#include <QFrame>
#include <QString>

#include "core/theme/base_theme.h"

class QLabel;
class QVBoxLayout;

// The rounded card every input screen draws its form in: the surface colour,
// radius 16, a 1-pixel border (the outline colour at 30 %, or the error colour
// at 50 % while the screen marks an error) and a soft shadow, with inner
// margins of 16 around its column. A press on the card outside its fields
// takes the keyboard focus away.
class InputCard : public QWidget {
    Q_OBJECT
public:
    explicit InputCard(QWidget* parent = nullptr);

    // The room kept around the card's face for its shadow.
    static constexpr int kShadowRoom = 4;

    // The card's column (spacing 12 unless a screen sets its own).
    QVBoxLayout* column() const { return m_column; }
    // Redraws the card in the theme; `error` draws the border in the error colour.
    void applyTheme(const ThemeData& theme, bool error = false);
    bool showsError() const { return m_error; }
    QColor borderColor() const { return m_border; }

protected:
    void mousePressEvent(class QMouseEvent* event) override;
    // Painted, not styled: a style sheet here would restyle the fields inside.
    void paintEvent(class QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
    bool m_error = false;
    QColor m_fill;
    QColor m_border;
    QColor m_shadow;
};

// An information icon and a short explanation in small body text.
class InputInfoBox : public QFrame {
    Q_OBJECT
public:
    explicit InputInfoBox(QWidget* parent = nullptr);
    // `title` (optional) is drawn bold above the text.
    void set(const ThemeData& theme, const QString& text, const QString& title = QString());
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
};

// A thin line, a short text, a thin line.
class TextDivider : public QWidget {
    Q_OBJECT
public:
    explicit TextDivider(QWidget* parent = nullptr);
    void set(const ThemeData& theme, const QString& text);
    QLabel* label() const { return m_label; }

private:
    QFrame* m_left;
    QFrame* m_right;
    QLabel* m_label;
};
