#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class FieldBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The single-line text field of the organisation forms: a floating label, a
// leading icon, an error line, and one trailing button (show/hide for a
// password; otherwise paste while empty and clear once there is text).
class SmartTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        char32_t icon = 0; // Material icon code point
        bool enabled = true;
        std::optional<QString> errorText;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        QPointer<QWidget> focusTarget; // focused after clearing, when given
        std::function<void()> onSubmitted; // run on Return (also the submitted() signal)
        bool showActions = true;
        bool obscureText = false;
        std::optional<int> maxLength; // UTF-16 units, never splitting a character
    };

    explicit SmartTextField(Options options, QWidget* parent = nullptr);
    ~SmartTextField() override;

    QString text() const;
    void setText(const QString& text);
    void clear();
    QLineEdit* lineEdit() const { return m_edit; }

    void setErrorText(const std::optional<QString>& errorText);
    // A new floating label (the language changed).
    void setLabel(const QString& label);
    std::optional<QString> errorText() const { return m_options.errorText; }
    void setFieldEnabled(bool enabled);

    bool isObscured() const { return m_obscured; }
    bool hasText() const { return m_hasText; }
    // The trailing button on show ("toggleObscure", "clearButton", "pasteButton"), or null.
    QToolButton* trailingButton() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    void submitted();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void paste();
    void refreshStyle();
    void updateTrailing();
    void applyObscured();

    Options m_options;
    FieldBox* m_box;
    QLineEdit* m_edit;
    QLabel* m_error;
    QToolButton* m_toggle;
    QToolButton* m_clear;
    QToolButton* m_paste;
    bool m_obscured;
    bool m_hasText = false;
    QString m_lastText;
};
