#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/common/field_input.h"

class FieldBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The labelled form field of the content-type inputs, the designer, the
// console and the request dialogs: a live validator, an optional length
// limit with a counter, and paste and clear buttons while enabled.
class UnifiedQRTextField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString& text)>;

    struct Options {
        QString label;
        std::optional<QString> hint;
        char32_t icon = 0; // Material icon code point
        QString iconFontFamily; // another icon font for `icon` (brand marks); empty: Material
        std::optional<QColor> iconColor; // the theme's primary colour when none
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        QList<FieldInput::Formatter> inputFormatters; // run after the length limit
        int maxLines = 1;
        std::optional<int> maxLength; // UTF-16 units, never splitting a character
        bool isRequired = false;
        Validator validator;
        std::function<void()> onClear; // replaces the default clearing
        std::function<void()> onSubmitted; // run on Return in a single-line field
        bool autofocus = false;
        bool obscureText = false;
        bool enabled = true;
    };

    explicit UnifiedQRTextField(Options options, QWidget* parent = nullptr);
    ~UnifiedQRTextField() override;

    QString text() const;
    void setText(const QString& text);
    void clear();
    // The editor: a QLineEdit for one line, a QPlainTextEdit for more.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* plainTextEdit() const { return m_plain; }

    // Runs the validator as a form validation does; true when it gave no message.
    bool validate();
    bool hasError() const { return m_hasError; }
    std::optional<QString> errorText() const { return m_errorText; }
    QString labelText() const;
    // A new label (the language changed, say).
    void setLabel(const QString& label);

    // A new hint. A field without a label shows its hint whenever it is
    // empty; one with a label only while focused (the label has floated away).
    void setHint(const std::optional<QString>& hint);

    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_options.enabled; }
    // The leading icon's colour; none: the theme's primary colour.
    void setIconColor(const std::optional<QColor>& color);

    QToolButton* pasteButton() const { return m_paste; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* counterLabel() const { return m_counter; }

Q_SIGNALS:
    void textChanged(const QString& text);
    void submitted();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onEdited();
    void runValidator();
    void paste();
    void updateButtons();
    void updateCounter();
    void refreshStyle();
    void setEditorText(const QString& text);
    void applyHint(bool focused);
    void applyTooltips();

    Options m_options;
    FieldBox* m_box;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    FieldInputValidator* m_lineFilter = nullptr;
    QLabel* m_error;
    QLabel* m_counter;
    QToolButton* m_paste;
    QToolButton* m_clear;
    bool m_hasError = false;
    std::optional<QString> m_errorText;
    QString m_lastText;
    bool m_applying = false;
    bool m_focusedOnce = false;
};
