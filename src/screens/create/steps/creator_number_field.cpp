/*
 * Shows a labelled, digits-only line edit with a leading icon, a trailing clear-or-paste action
 * and a line of text underneath, and keeps the value at or below an optional maximum. Every text
 * change runs enforceMax and then restyle, so any clamping happens before the look is worked out
 * again from the text, the error and the maximum. Only user edits, the trailing action and a clamp
 * emit textEdited, which lets callers tell these apart from their own setText calls. An error set
 * with setError replaces the maximum hint in the line underneath.
 */
#include "screens/create/steps/creator_number_field.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "services/create/create_checks.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

CreatorNumberField::CreatorNumberField(const QString& objectName, const QString& label, const QString& hint,
                                       char32_t icon, bool required, QWidget* parent)
    : QWidget(parent)
    , m_labelText(required ? label + QStringLiteral(" *") : label)
    , m_icon(icon)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(m_labelText, this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(m_label);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("fieldInput"));
    m_input->setPlaceholderText(hint);
    m_input->setAccessibleName(m_labelText);
    // The pattern also matches the empty string, so clearing the field is still accepted by the
    // validator.
    m_input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_input));
    m_input->setInputMethodHints(Qt::ImhDigitsOnly);
    m_input->setMinimumHeight(44);
    column->addWidget(m_input);
    m_leading = m_input->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_trailing = m_input->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_trailing->setObjectName(QStringLiteral("fieldTrailing"));
    m_below = new QLabel(this);
    m_below->setObjectName(QStringLiteral("fieldBelow"));
    m_below->setMinimumHeight(16);
    column->addWidget(m_below);

    // A setText inside enforceMax fires textChanged again, and the m_enforcing flag makes that
    // nested enforceMax return at once.
    connect(m_input, &QLineEdit::textChanged, this, [this] {
        enforceMax();
        restyle();
    });
    connect(m_input, &QLineEdit::textEdited, this, [this] { Q_EMIT textEdited(text()); });
    // Neither clear nor setText emits textEdited, so the signal is sent by hand after either
    // branch.
    connect(m_trailing, &QAction::triggered, this, [this] {
        if (!m_input->text().isEmpty()) {
            m_input->clear();
        } else {
            // Only ASCII digits are kept from the clipboard. For example, "12-34 a" becomes
            // "1234", and a clipboard with no digits leaves the field empty.
            QString digits;
            for (QChar c : QApplication::clipboard()->text())
                if (c >= u'0' && c <= u'9')
                    digits.append(c);
            m_input->setText(digits);
            m_input->setCursorPosition(int(m_input->text().size()));
        }
        Q_EMIT textEdited(text());
    });
    restyle();
}

QString CreatorNumberField::text() const { return m_input->text(); }

void CreatorNumberField::setText(const QString& text)
{
    // Equal text is skipped, so a caller that echoes the value back does not start another
    // enforceMax and restyle pass or move the caret.
    if (text != m_input->text())
        m_input->setText(text);
}

void CreatorNumberField::setMaxValue(std::optional<qint64> max)
{
    m_max = max;
    enforceMax();
    restyle();
}

void CreatorNumberField::setError(const std::optional<QString>& error)
{
    // An empty string counts as no error, so the line underneath falls back to the maximum hint.
    m_error = error && !error->isEmpty() ? error : std::nullopt;
    restyle();
}

QString CreatorNumberField::belowText() const { return m_below->text(); }

void CreatorNumberField::enforceMax()
{
    // Returns early in three cases: while a clamp is already running, when there is no maximum, or
    // when the field is empty. If readInteger gives no value, the text is left as it is.
    if (m_enforcing || !m_max || m_input->text().isEmpty())
        return;
    const std::optional<qint64> value = CreateChecks::readInteger(m_input->text());
    if (!value || *value <= *m_max)
        return;
    // For example, with a maximum of 50, "75" becomes "50" with the caret after the 0. textEdited
    // is then emitted because setText does not emit it.
    m_enforcing = true;
    m_input->setText(QString::number(*m_max));
    m_input->setCursorPosition(int(m_input->text().size()));
    m_enforcing = false;
    Q_EMIT textEdited(text());
}

void CreatorNumberField::restyle()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const bool error = m_error.has_value();
    ResponsiveText::responsive(this, 12, error ? s.error : s.primary, 500).applyTo(m_label);
    // The accent colours the leading icon. It is the error colour while an error is shown, and
    // otherwise faded primary.
    const QColor accent = error ? s.error : atOpacity(s.primary, 0.7);
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 0 8px; font-size: 14px; }"
                       "QLineEdit:focus { border: 1.5px solid %4; }")
            .arg(ControlStyle::cssColor(s.onSurface),
                 ControlStyle::cssColor(error ? atOpacity(s.error, 0.04) : atOpacity(s.surfaceContainerHighest, 0.4)),
                 ControlStyle::cssColor(error ? atOpacity(s.error, 0.5) : atOpacity(s.outline, 0.2)),
                 ControlStyle::cssColor(error ? s.error : atOpacity(s.primary, 0.6))));
    m_leading->setIcon(MaterialIcon::icon(m_icon, accent, 18));
    // With text present, the trailing action shows close and clears the field. When the field is
    // empty it shows paste, which matches the branches of the triggered handler.
    const bool hasText = !m_input->text().isEmpty();
    m_trailing->setIcon(MaterialIcon::icon(hasText ? MaterialIcon::close : MaterialIcon::contentPaste,
                                           hasText ? s.onSurfaceVariant : atOpacity(s.primary, 0.7), 16));
    m_trailing->setToolTip(hasText ? loc("clear") : loc("paste"));

    // The error text wins over the maximum hint. For example, a maximum of 50 with no error reads
    // "maxAllowed: 50". With neither, the label is emptied but its minimum height keeps the gap.
    if (error) {
        m_below->setText(*m_error);
        ResponsiveText::responsive(this, 10, s.error).applyTo(m_below);
    } else if (m_max) {
        m_below->setText(loc("maxAllowed") + QStringLiteral(": ") + QString::number(*m_max));
        ResponsiveText::responsive(this, 11, s.onSurfaceVariant).applyTo(m_below);
    } else {
        m_below->setText(QString());
    }
}
