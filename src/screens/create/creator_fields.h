#pragma once

#include <QString>
#include <QWidget>
#include <optional>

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
std::optional<QString> clampedToMax(const QString& text, std::optional<int> maxValue);

} // namespace CreatorFieldRules

// The single-line fields of the creator's settings step: a floating label, a leading icon
// and a trailing button that pastes while the field is empty and clears it while it holds
// text. The number field takes only digits, keeps its label floating, marks a required field
// with " *", enforces its maximum with the caret at the end, and shows an error under it.
class CreatorTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString hint;
        char32_t icon = 0;
        bool number = false;
        bool isRequired = false;
        std::optional<int> maxValue;
    };

    explicit CreatorTextField(Options options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setErrorText(std::optional<QString> error);
    std::optional<QString> errorText() const { return m_error; }
    QString labelText() const;
    // The trailing button: paste (the field is empty) or clear.
    bool showsClear() const { return m_hasText; }

    void paste();
    void clear();

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* trailingButton() const { return m_trailing; }
    QLabel* errorLabel() const { return m_errorLabel; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void onChanged();
    void applyTheme();

    Options m_options;
    bool m_hasText = false;
    std::optional<QString> m_error;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_trailing = nullptr;
    QLabel* m_errorLabel = nullptr;
};
