/*
 * Keeps a plain-text field together with copy, undo and redo buttons, backed by a history of the
 * field's texts. Every text change goes through recordEdit, which appends to m_history and moves
 * m_position to the newest entry. Undo and redo move m_position and show an entry with recording
 * switched off, so the shown text is not recorded again. refresh enables the buttons from
 * m_position and the history size, and does nothing until buildInputContent has created them.
 */
#include "screens/create/types/text_input_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/input_form_parts.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/icon_text_button.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

} // namespace

TextQRInputScreen::TextQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
{
}

void TextQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options options;
    options.label = loc("textInputLabel");
    options.hint = loc("textInputHint");
    options.icon = MaterialIcon::edit;
    options.maxLines = 4;
    options.maxLength = smartMode() ? kSmartMaxLength : kMaxLength;
    options.isRequired = true;
    options.onClear = [this] { clearField(); };
    m_field = new UnifiedQRTextField(options);
    m_field->setObjectName(QStringLiteral("textField"));
    if (initialData()) {
        const QVariant value = initialData()->value(QStringLiteral("text"));
        m_field->setText(value.isNull() ? QString() : value.toString());
    }
    // The prefilled text is not a history entry: the history starts empty.
    connect(m_field, &UnifiedQRTextField::textChanged, this, [this] {
        recordEdit();
        refresh();
    });
}

// A text equal to the newest entry adds nothing. Otherwise any entries after m_position are
// dropped first, so typing after an undo discards the redo entries. When the list grows past
// kMaxHistory the oldest entry goes and m_position shifts with it: at 50 entries and position 49,
// a new text gives 51 entries, then 50 entries and position 49 again.
void TextQRInputScreen::recordEdit()
{
    if (!m_recording)
        return;
    const QString text = m_field->text();
    if (m_history.last() == text)
        return;
    if (m_position < m_history.size() - 1)
        m_history.erase(m_history.begin() + m_position + 1, m_history.end());
    m_history.append(text);
    m_position = int(m_history.size()) - 1;
    if (m_history.size() > kMaxHistory) {
        m_history.removeFirst();
        --m_position;
    }
}

void TextQRInputScreen::clearField()
{
    m_field->clear(); // the listener records the emptied text
    // An empty text equal to the newest entry is not recorded; the clear still
    // ends on a newest, empty entry so that Undo leads back to the cleared text.
    if (m_position != m_history.size() - 1 || !m_history.last().isEmpty()) {
        // Worked example: take ["", "a", ""] with m_position 1 showing "a". Clearing records
        // nothing, because the newest entry is already empty. This branch then drops the last
        // entry and appends a fresh empty one, ending at ["", "a", ""] with m_position 2.
        m_history.erase(m_history.begin() + m_position + 1, m_history.end());
        m_history.append(QString());
        m_position = int(m_history.size()) - 1;
        if (m_history.size() > kMaxHistory) {
            m_history.removeFirst();
            --m_position;
        }
    }
    refresh();
}

// Switching recording off around setText keeps the textChanged handler from adding the restored
// text as a new entry and cutting off the entries after it.
void TextQRInputScreen::showEntry(int position)
{
    m_position = position;
    m_recording = false;
    m_field->setText(m_history.at(position));
    m_recording = true;
    refresh();
}

void TextQRInputScreen::undo()
{
    if (m_position >= 1)
        showEntry(m_position - 1);
}

void TextQRInputScreen::redo()
{
    if (m_position < m_history.size() - 1)
        showEntry(m_position + 1);
}

void TextQRInputScreen::copy()
{
    const QString text = m_field->text();
    // An empty field copies nothing and shows no confirmation.
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    CustomSnackBar::showSuccess(this, loc("copy"));
}

bool TextQRInputScreen::validateInput()
{
    if (!isNotEmpty(m_field->text())) {
        CustomSnackBar::showError(this, loc("enterText"));
        return false;
    }
    return true;
}

// The payload is the trimmed text, and is empty while the field does not exist yet.
QString TextQRInputScreen::getFormattedData() const { return m_field ? m_field->text().trimmed() : QString(); }

QString TextQRInputScreen::getTypeTitle() const { return loc("textQR"); }

QList<UnifiedQRTextField*> TextQRInputScreen::clearableControllers() const { return {m_field}; }

QWidget* TextQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    if (!m_card) {
        m_card = new InputCard();
        QVBoxLayout* column = m_card->column();
        column->setSpacing(0);
        column->addWidget(m_field);
        column->addSpacing(12);
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        m_copy = InputFormParts::makeOutlinedButton(MaterialIcon::contentCopy);
        m_copy->setObjectName(QStringLiteral("copyButton"));
        m_undo = InputFormParts::makeOutlinedButton(MaterialIcon::undo);
        m_undo->setObjectName(QStringLiteral("undoButton"));
        m_redo = InputFormParts::makeOutlinedButton(MaterialIcon::redo);
        m_redo->setObjectName(QStringLiteral("redoButton"));
        // An Ignored horizontal size policy with equal stretch makes the three buttons share the
        // row in equal thirds, whatever their text widths.
        for (IconTextButton* b : {m_copy, m_undo, m_redo}) {
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            row->addWidget(b, 1);
        }
        connect(m_copy, &QPushButton::clicked, this, &TextQRInputScreen::copy);
        connect(m_undo, &QPushButton::clicked, this, &TextQRInputScreen::undo);
        connect(m_redo, &QPushButton::clicked, this, &TextQRInputScreen::redo);
        column->addLayout(row);
    }
    m_card->applyTheme(theme);
    refresh();
    return m_card;
}

void TextQRInputScreen::refresh()
{
    if (!m_copy)
        return;
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    // A theme without a valid tertiary colour styles undo and redo with the same secondary colour
    // as copy.
    const QColor tertiary = cs.tertiary.isValid() ? cs.tertiary : cs.secondary;
    m_copy->setEnabled(!m_field->text().isEmpty());
    m_undo->setEnabled(m_position >= 1);
    m_redo->setEnabled(m_position < m_history.size() - 1);
    m_copy->setText(loc("copy"));
    m_undo->setText(loc("undo"));
    m_redo->setText(loc("redo"));
    InputFormParts::styleOutlinedButton(m_copy, MaterialIcon::contentCopy, cs.secondary, theme, 13);
    InputFormParts::styleOutlinedButton(m_undo, MaterialIcon::undo, tertiary, theme, 13);
    InputFormParts::styleOutlinedButton(m_redo, MaterialIcon::redo, tertiary, theme, 13);
}
