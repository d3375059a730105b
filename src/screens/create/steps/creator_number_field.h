#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QAction;

// A number field of the settings step: a label above (" *" when required), an
// input that takes digits only, and under it either the error text or the
// "Max allowed: N" line (an empty gap keeps the spacing when there is neither).
// A value above the maximum is replaced by the maximum, caret at the end; a
// digit string too long for an integer counts as above any maximum.
class CreatorNumberField : public QWidget {
    Q_OBJECT
public:
    CreatorNumberField(const QString& objectName, const QString& label, const QString& hint, char32_t icon,
                       bool required, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setMaxValue(std::optional<qint64> max);
    std::optional<qint64> maxValue() const { return m_max; }
    void setError(const std::optional<QString>& error);
    std::optional<QString> error() const { return m_error; }
    QLineEdit* input() const { return m_input; }
    // Clears the field when it holds text, else pastes the digits of the clipboard.
    QAction* trailingAction() const { return m_trailing; }
    QString belowText() const;

Q_SIGNALS:
    void textEdited(const QString& text);

private:
    void enforceMax();
    void restyle();

    QString m_labelText;
    char32_t m_icon;
    std::optional<qint64> m_max;
    std::optional<QString> m_error;
    QLabel* m_label;
    QLineEdit* m_input;
    QAction* m_leading;
    QAction* m_trailing;
    QLabel* m_below;
    bool m_enforcing = false;
};
