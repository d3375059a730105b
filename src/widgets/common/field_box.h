#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;

// The rounded, filled and outlined box both text fields draw around their
// editor: a leading icon, the editor, trailing buttons, and a label that sits
// in the editor while the field is empty and unfocused and floats to the top
// edge of the box otherwise.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor border;
        QColor focusedBorder;
        QColor errorBorder;
        qreal borderWidth = 1.0;
        qreal focusedBorderWidth = 2.0;
        QColor label; // resting in the editor
        QColor floatedLabel; // floated while unfocused (the resting colour when unset)
        QColor focusedLabel;
        QColor error;
        qreal radius = 12.0;
    };

    explicit FieldBox(QWidget* parent = nullptr);

    // Puts the editor into the box (the box takes ownership) and follows its focus.
    void setEditor(QWidget* editor, bool multiLine);
    QWidget* editor() const { return m_editor; }

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // `fontFamily` names another icon font (the brand marks); empty for the Material icons.
    void setLeadingGlyph(char32_t glyph, const QColor& color, int pixelSize, const QString& fontFamily = QString());
    void setLook(const Look& look);
    void setError(bool hasError);
    // Whether the editor holds text (the label floats while it does).
    void setFilled(bool filled);
    bool isFocusedField() const { return m_focused; }
    bool isLabelFloating() const { return m_focused || m_filled; }

    // Adds a trailing button (the box takes ownership).
    void addTrailing(QToolButton* button);
    QToolButton* makeTrailingButton(const QString& objectName);

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateFloat(bool animate);

    QHBoxLayout* m_row;
    QLabel* m_icon;
    QHBoxLayout* m_trailing;
    QPointer<QWidget> m_editor;
    bool m_multiLine = false;
    QString m_label;
    Look m_look;
    bool m_error = false;
    bool m_focused = false;
    bool m_filled = false;
    qreal m_float = 0.0; // 0 = label inside the editor, 1 = floated to the top
    QVariantAnimation* m_floatAnimation;
};
