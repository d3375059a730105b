#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

// The rules of the creator's number field.
namespace CreatorFieldRules {

// Every character other than 0 to 9 removed.
QString digitsOnly(const QString& text);
// The text the field must show instead of `text` when it reads as a number above
// `maxValue` (a digit string too long for an integer counts as above any maximum): the
// maximum in decimal. None when the text may stay.
std::optional<QString> clampedToMax(const QString& text, std::optional<qint64> maxValue);

} // namespace CreatorFieldRules

// The single-line fields of the creator's settings step: a label above, a leading icon
// and a trailing button inside the field that pastes while the field is empty and clears
// it while it holds text (a paste replaces the whole text).
//
// The number field takes only digits, marks a required field with " *" and enforces its
// maximum (the caret at the end). Under it is either its error, or "Max allowed: N" while
// it has a maximum, or an empty line that keeps the spacing.
class CreatorTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString hint;
        char32_t icon = 0;
        bool number = false;
        bool isRequired = false;
        std::optional<qint64> maxValue;
    };

    explicit CreatorTextField(Options options, QWidget* parent = nullptr);

    QString text() const;
    // Shows `text` (as a program change: no textEdited).
    void setText(const QString& text);
    void setMaxValue(std::optional<qint64> maxValue);
    std::optional<qint64> maxValue() const { return m_options.maxValue; }
    void setErrorText(std::optional<QString> error);
    std::optional<QString> errorText() const { return m_error; }
    QString labelText() const;
    // The line under a number field: the error, "Max allowed: N", or empty.
    QString belowText() const;
    // The trailing button: paste (the field is empty) or clear.
    bool showsClear() const { return m_hasText; }

    void paste();
    void clear();

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* trailingButton() const;

Q_SIGNALS:
    // Any change of the text.
    void textChanged(const QString& text);
    // A change by the user: typing, paste, clear, or the maximum replacing what was typed.
    void textEdited(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void onChanged();
    void applyTheme();

    Options m_options;
    bool m_hasText = false;
    bool m_enforcing = false;
    std::optional<QString> m_error;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QAction* m_leading = nullptr;
    QAction* m_trailing = nullptr;
    QLabel* m_below = nullptr;
};
