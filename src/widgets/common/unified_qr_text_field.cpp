/*
 * Builds a form field with either a QLineEdit (maxLines 1 or less) or a QPlainTextEdit inside a
 * FieldBox, plus an error line and a length counter below. Every change of either editor goes
 * through onEdited, which filters multi-line input itself, records the text, runs the optional
 * validator, and updates the buttons, the counter and textChanged. The single-line editor is
 * filtered by its FieldInputValidator instead. editor() hides which kind exists; the other of
 * m_line and m_plain stays null. Styling is redone on show and on palette, parent or direction
 * changes.
 */
#include "widgets/common/unified_qr_text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/child_signals.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/screen_context.h"
#include "widgets/common/field_box.h"

UnifiedQRTextField::UnifiedQRTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_box(new FieldBox(this))
    , m_error(new QLabel(this))
    , m_counter(new QLabel(this))
{
    setObjectName(QStringLiteral("UnifiedQRTextField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_box);
    auto* under = new QHBoxLayout();
    under->setContentsMargins(12, 0, 12, 0);
    // The error line stays in the row (empty when there is none) so the counter keeps to the trailing end.
    under->addWidget(m_error, 1);
    // AlignTop keeps the counter level with the first line of a wrapped error.
    under->addWidget(m_counter, 0, Qt::AlignTop);
    column->addLayout(under);

    const int maxLength = m_options.maxLength.value_or(-1);
    // The kind of editor is chosen once here and never changes afterwards.
    if (m_options.maxLines <= 1) {
        m_line = new QLineEdit();
        m_line->setFrame(false);
        m_line->setEchoMode(m_options.obscureText ? QLineEdit::Password : QLineEdit::Normal);
        m_lineFilter = new FieldInputValidator(m_line);
        m_lineFilter->setMaxLength(maxLength);
        m_lineFilter->setFormatters(m_options.inputFormatters);
        m_line->setValidator(m_lineFilter);
        connect(m_line, &QLineEdit::textChanged, this, [this] { onEdited(); });
        // Only the single-line editor has returnPressed; in the multi-line one, Return starts a
        // new line.
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted();
            Q_EMIT submitted();
        });
        m_box->setEditor(m_line, false);
    } else {
        m_plain = new QPlainTextEdit();
        m_plain->setFrameShape(QFrame::NoFrame);
        // Tab moves to the next field instead of inserting a tab character.
        m_plain->setTabChangesFocus(true);
        m_plain->viewport()->setAutoFillBackground(false);
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] { onEdited(); });
        m_box->setEditor(m_plain, true);
    }
    editor()->setObjectName(QStringLiteral("editor"));
    editor()->setInputMethodHints(m_options.keyboardType
                                  | (m_options.obscureText ? Qt::ImhHiddenText | Qt::ImhSensitiveData : Qt::ImhNone));
    setFocusProxy(editor());
    m_box->setLabel(labelText());
    connect(m_box, &FieldBox::focusChanged, this, [this](bool focused) { applyHint(focused); });
    // With no label there is no focus change to wait for, so the hint is shown right away.
    if (m_options.label.isEmpty())
        applyHint(false);

    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    m_counter->setObjectName(QStringLiteral("counter"));
    // The counter appears only with a maxLength; updateCounter does nothing otherwise.
    m_counter->setVisible(m_options.maxLength.has_value());

    m_paste = m_box->makeTrailingButton(QStringLiteral("pasteButton"));
    m_clear = m_box->makeTrailingButton(QStringLiteral("clearButton"));
    applyTooltips();
    connect(m_paste, &QToolButton::clicked, this, &UnifiedQRTextField::paste);
    // When onClear is given, it replaces the default clear entirely.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_options.onClear)
            m_options.onClear();
        else
            clear();
    });

    setFieldEnabled(m_options.enabled);
    updateCounter();
    refreshStyle();
}

// ~QWidget clears the focus of the editor (the focus proxy) after this.
UnifiedQRTextField::~UnifiedQRTextField() { disconnectFromChildren(this); }

void UnifiedQRTextField::applyHint(bool focused)
{
    // The hint shows only while the label has floated away; a field without a
    // label has nothing to float and shows it always.
    const QString hint = focused || m_options.label.isEmpty() ? m_options.hint.value_or(QString()) : QString();
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_plain->setPlaceholderText(hint);
}

void UnifiedQRTextField::applyTooltips()
{
    m_paste->setToolTip(AppLocalizations::translate(QStringLiteral("pasteField")));
    m_clear->setToolTip(AppLocalizations::translate(QStringLiteral("clear")));
}

void UnifiedQRTextField::setLabel(const QString& label)
{
    m_options.label = label;
    m_box->setLabel(labelText());
    applyHint(editor()->hasFocus());
}

void UnifiedQRTextField::setHint(const std::optional<QString>& hint)
{
    m_options.hint = hint;
    applyHint(editor()->hasFocus());
}

QWidget* UnifiedQRTextField::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_plain);
}

QString UnifiedQRTextField::labelText() const
{
    // For example, a required field labelled "Name" shows "Name *".
    return m_options.isRequired ? m_options.label + QStringLiteral(" *") : m_options.label;
}

QString UnifiedQRTextField::text() const { return m_line ? m_line->text() : m_plain->toPlainText(); }

void UnifiedQRTextField::setEditorText(const QString& text)
{
    if (m_line) {
        m_line->setText(text);
        // Programmatic text leaves the cursor at its end in both kinds of editor.
        m_line->setCursorPosition(int(m_line->text().size()));
    } else {
        m_plain->setPlainText(text);
        m_plain->moveCursor(QTextCursor::End);
    }
}

void UnifiedQRTextField::setText(const QString& text)
{
    // The text is cut to maxLength before it reaches the editor.
    setEditorText(FieldInput::cutToLength(text, m_options.maxLength.value_or(-1)));
}

void UnifiedQRTextField::clear() { setEditorText(QString()); }

void UnifiedQRTextField::onEdited()
{
    // setPlainText below emits textChanged again. The flag makes that nested call return at once,
    // so the filtering runs only once per edit.
    if (m_applying)
        return;
    if (m_plain) {
        // The multi-line editor has no validator hook: filter after the edit.
        const QString now = m_plain->toPlainText();
        int cursor = m_plain->textCursor().position();
        // limitEdit compares against the previous text and may move the cursor index through the
        // pointer.
        QString out = FieldInput::limitEdit(m_lastText, now, m_options.maxLength.value_or(-1), &cursor);
        for (const FieldInput::Formatter& f : m_options.inputFormatters)
            if (f)
                out = f(m_lastText, out);
        if (out != now) {
            m_applying = true;
            m_plain->setPlainText(out);
            QTextCursor c = m_plain->textCursor();
            // Clamped because filtering may have shortened the text below the old cursor position.
            c.setPosition(std::clamp(cursor, 0, int(out.size())));
            m_plain->setTextCursor(c);
            m_applying = false;
        }
    }
    // Stored after filtering, so it becomes the "previous" text for the next edit.
    m_lastText = text();
    if (m_lineFilter)
        m_lineFilter->setAccepted(m_lastText);
    m_box->setFilled(!m_lastText.isEmpty());
    // Live checking runs only when a validator is set.
    if (m_options.validator)
        runValidator();
    updateButtons();
    updateCounter();
    Q_EMIT textChanged(m_lastText);
}

void UnifiedQRTextField::runValidator()
{
    // Without a validator the error is cleared. The error line shows an empty string when the text
    // is valid.
    m_errorText = m_options.validator ? m_options.validator(text()) : std::nullopt;
    m_hasError = m_errorText.has_value();
    m_box->setError(m_hasError);
    m_error->setText(m_errorText.value_or(QString()));
}

bool UnifiedQRTextField::validate()
{
    runValidator();
    // Returns true both for valid text and when no validator is set.
    return !m_hasError;
}

void UnifiedQRTextField::paste()
{
    const QString clip = QApplication::clipboard()->text();
    if (clip.isEmpty())
        return;
    // Replaces the whole text and moves the cursor to its end.
    setEditorText(FieldInput::cutToLength(clip, m_options.maxLength.value_or(-1)));
}

void UnifiedQRTextField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    editor()->setEnabled(enabled);
    m_box->setEnabled(enabled);
    updateButtons();
}

void UnifiedQRTextField::setIconColor(const std::optional<QColor>& color)
{
    // Setting the same colour again skips the restyle.
    if (m_options.iconColor == color)
        return;
    m_options.iconColor = color;
    refreshStyle();
}

void UnifiedQRTextField::updateButtons()
{
    // Paste shows whenever the field is enabled, even with text present; clear needs text as well.
    m_paste->setVisible(m_options.enabled);
    m_clear->setVisible(m_options.enabled && !text().isEmpty());
}

void UnifiedQRTextField::updateCounter()
{
    if (!m_options.maxLength)
        return;
    // Counts UTF-16 units: "abc" with maxLength 10 shows "3/10".
    m_counter->setText(QStringLiteral("%1/%2").arg(text().size()).arg(*m_options.maxLength));
}

void UnifiedQRTextField::refreshStyle()
{
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& s = theme.colorScheme;

    ResponsiveText::bodyLarge(this, s.onSurface).applyTo(editor());
    // A line edit aligns its text by the text's own direction, so digits or a
    // Latin value (and the cursor of an empty field) would sit at the left
    // edge of a right-to-left form; the field's start follows the layout.
    if (m_line)
        m_line->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute
                             | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    QPalette pal = editor()->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, s.onSurface);
    pal.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    editor()->setPalette(pal);

    FieldBox::Look look;
    look.fill = s.surface;
    look.border = atOpacity(s.outline, 0.3);
    look.errorBorder = s.error;
    look.focusedBorder = s.primary;
    look.borderWidth = 1.0;
    look.focusedBorderWidth = 2.0;
    look.label = s.onSurfaceVariant;
    look.focusedLabel = s.primary;
    look.error = s.error;
    m_box->setLook(look);

    if (m_plain) {
        const QFontMetrics fm(m_plain->font());
        const int margins = int(m_plain->document()->documentMargin() * 2) + 2;
        // For example, 3 lines of 20 px spacing with a document margin of 4 gives 60 + 8 + 2 = 70
        // px.
        m_plain->setFixedHeight(fm.lineSpacing() * m_options.maxLines + margins);
    }

    const int iconPx = qRound(ResponsiveText::getResponsiveSize(this, 22));
    // iconColor, when set, replaces the theme's primary colour for the glyph.
    m_box->setLeadingGlyph(m_options.icon, m_options.iconColor.value_or(s.primary), iconPx, m_options.iconFontFamily);
    m_paste->setIcon(MaterialIcon::icon(MaterialIcon::contentPaste, s.onSurfaceVariant, 20));
    m_clear->setIcon(MaterialIcon::icon(MaterialIcon::clear, s.onSurfaceVariant, 20));
    ResponsiveText::bodySmall(this, s.error).applyTo(m_error);
    ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(m_counter);
}

void UnifiedQRTextField::changeEvent(QEvent* event)
{
    // A direction change matters too, because the line edit's alignment in refreshStyle depends on
    // it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
        || event->type() == QEvent::LayoutDirectionChange)
        refreshStyle();
    if (event->type() == QEvent::LanguageChange)
        applyTooltips();
    QWidget::changeEvent(event);
}

void UnifiedQRTextField::showEvent(QShowEvent* event)
{
    refreshStyle();
    QWidget::showEvent(event);
    if (m_options.autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        // A zero-delay timer gives focus once the show has finished. The timer is tied to the
        // editor, and m_focusedOnce limits this to the first show.
        QTimer::singleShot(0, editor(), [e = editor()] { e->setFocus(Qt::OtherFocusReason); });
    }
}
