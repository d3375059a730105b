#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "screens/create/types/base_qr_input_screen.h"
#include "widgets/common/field_input.h"

class IconTextButton;
class InputCard;
class InputNoteBox;
class QWidget;

// One row of the single-field screens' table: what tells one such content
// type's screen from another. Keys are localization keys.
struct SingleFieldKind {
    // A button under the field that mends the text; `apply` gives the new
    // text, or none to leave the text alone.
    struct Action {
        char16_t icon = 0;
        QString labelKey;
        QString objectName;
        std::function<std::optional<QString>(const QString&)> apply;
    };

    QString titleKey;
    QString labelKey;
    QString hintKey;
    char16_t icon = 0;
    QString fieldName; // the field's object name
    QString prefillKey; // the key of the pre-filled data that fills the field
    Qt::InputMethodHints keyboard = Qt::ImhNone;
    QList<FieldInput::Formatter> filters;
    int maxLines = 1;
    int maxLength = 300;
    int smartMaxLength = 300;
    // Whether a non-empty text is acceptable; none: every text is.
    std::function<bool(const QString&)> isValid;
    QString emptyErrorKey; // the toast of a confirm with an empty field
    QString invalidErrorKey; // the toast of a confirm with an invalid text
    QString invalidMessageKey; // under the field and in the error box while typing
    std::function<QString(const QString&)> payload;
    std::optional<Action> action;
    // The hint box under the field while the text is valid (the error replaces
    // it otherwise); empty: an error box only, shown while the text is invalid.
    QString hintNoteKey;

    // The rows of the table.
    static SingleFieldKind link();
    static SingleFieldKind phone();
};

// The input screen of a content type that asks for one text: the field in the
// input card, an optional mending button and a note under it, all as the
// type's table row says.
class SingleFieldInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    SingleFieldInputScreen(SingleFieldKind kind, QRInputScreenArgs args, QWidget* parent = nullptr);

    const SingleFieldKind& fieldKind() const { return m_kind; }
    UnifiedQRTextField* field() const { return m_field; }
    IconTextButton* actionButton() const { return m_action; }
    InputNoteBox* note() const { return m_note; }
    bool isInputValid() const { return m_valid; }

    // What the mending button does.
    void applyAction();
    QString payload() const { return getFormattedData(); }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    bool accepts(const QString& text) const { return !m_kind.isValid || m_kind.isValid(text); }
    void refresh();

    SingleFieldKind m_kind;
    UnifiedQRTextField* m_field = nullptr;
    InputCard* m_card = nullptr;
    IconTextButton* m_action = nullptr;
    InputNoteBox* m_note = nullptr;
    QWidget* m_errorArea = nullptr;
    bool m_valid = true;
    bool m_live = false; // the live check starts after the prefill
};
