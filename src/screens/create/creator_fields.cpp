/*
 * Builds a labelled single-line field: a label, a QLineEdit with an optional leading icon action
 * and a trailing paste-or-clear action, and a line below that only number fields show. Every text
 * change from the edit runs onChanged. For number fields it first clamps text above the maximum
 * back to the maximum. It then tracks whether the field holds text, re-themes when that flips and
 * re-emits textChanged. applyTheme redraws everything from the current scheme, error, enabled
 * state and m_hasText, so each setter that changes one of these calls it afterwards.
 * CreatorFieldRules holds the digit filtering that paste uses and the clamping that onChanged
 * uses.
 */
#include "screens/create/creator_fields.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "services/create/create_checks.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

namespace CreatorFieldRules {

QString digitsOnly(const QString& text)
{
    // Keeps the remaining characters in order, so "1 2-3a" gives "123"; only the ASCII digits 0 to
    // 9 pass.
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

std::optional<QString> clampedToMax(const QString& text, std::optional<qint64> maxValue)
{
    // With no maximum, or with an empty field, nothing is clamped, so a capped field can still be
    // cleared.
    if (!maxValue || text.isEmpty())
        return std::nullopt;
    // A digit string beyond the integers reads as the largest one: above any maximum.
    const std::optional<qint64> value = CreateChecks::readInteger(text);
    // Example: with max 100, the text "150" reads as 150, which is above 100, so "100" is
    // returned, while "100" or "099" stay. A text that readInteger rejects is left as it is.
    if (!value || *value <= *maxValue)
        return std::nullopt;
    return QString::number(*maxValue);
}

} // namespace CreatorFieldRules

CreatorTextField::CreatorTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(m_label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("fieldEdit"));
    m_edit->setMinimumHeight(44);
    // The accessible name is set once here; applyTheme later updates only the visible label.
    m_edit->setAccessibleName(labelText());
    if (m_options.number) {
        // The validator limits typing to digits; text placed with setText is not validated, so
        // paste filters digits itself.
        m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
        m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    if (m_options.icon)
        m_leading = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Every field gets the trailing action, but only a nonzero icon code point adds the leading
    // one.
    m_trailing = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_trailing->setObjectName(QStringLiteral("fieldTrailing"));
    column->addWidget(m_edit);
    m_below = new QLabel(this);
    m_below->setObjectName(QStringLiteral("fieldBelow"));
    m_below->setWordWrap(true);
    m_below->setMinimumHeight(16);
    // The below line exists on every field but is shown only on number fields.
    m_below->setVisible(m_options.number);
    column->addWidget(m_below);

    // textChanged fires for program and user changes alike, so clamping and the paste/clear state
    // follow both.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { onChanged(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { Q_EMIT textEdited(text()); });
    connect(m_trailing, &QAction::triggered, this, [this] {
        // m_hasText picks the role at click time, matching the icon that applyTheme last drew.
        if (m_hasText)
            clear();
        else
            paste();
    });
    applyTheme();
}

QString CreatorTextField::text() const { return m_edit->text(); }

void CreatorTextField::setText(const QString& text)
{
    // The edit's textChanged still runs onChanged, so a number above the maximum is clamped here
    // too.
    if (text != m_edit->text())
        m_edit->setText(text);
}

QString CreatorTextField::labelText() const
{
    return m_options.label + (m_options.number && m_options.isRequired ? QStringLiteral(" *") : QString());
}

QString CreatorTextField::belowText() const { return m_below->text(); }

QToolButton* CreatorTextField::trailingButton() const
{
    // The line edit shows each of its actions as a tool button of its own.
    for (QToolButton* button : m_edit->findChildren<QToolButton*>())
        if (button->defaultAction() == m_trailing)
            return button;
    // Null while the line edit has no button showing the trailing action.
    return nullptr;
}

void CreatorTextField::setMaxValue(std::optional<qint64> maxValue)
{
    m_options.maxValue = maxValue;
    // A lower maximum is applied at once to the text already shown; the hint under the field is
    // redrawn afterwards.
    onChanged();
    applyTheme();
}

void CreatorTextField::setErrorText(std::optional<QString> error)
{
    // An empty error string counts as no error, so the below line falls back to the maximum hint.
    m_error = error && !error->isEmpty() ? std::move(error) : std::nullopt;
    applyTheme();
}

void CreatorTextField::onChanged()
{
    if (m_options.number && !m_enforcing) {
        if (const std::optional<QString> clamped =
                CreatorFieldRules::clampedToMax(m_edit->text(), m_options.maxValue)) {
            // m_enforcing makes the nested onChanged, run by setText, skip both the clamping and
            // the textChanged emission.
            m_enforcing = true;
            m_edit->setText(*clamped);
            m_edit->setCursorPosition(int(clamped->size()));
            m_enforcing = false;
            // Rerun with enforcement off: the clamped text now stays, m_hasText settles and
            // textChanged is emitted once for the final text; textEdited then reports the
            // replacement.
            onChanged();
            Q_EMIT textEdited(text());
            return;
        }
    }
    // Re-theming only when emptiness flips swaps the trailing icon and tooltip between paste and
    // clear.
    const bool has = !m_edit->text().isEmpty();
    if (has != m_hasText) {
        m_hasText = has;
        applyTheme();
    }
    if (!m_enforcing)
        Q_EMIT textChanged(m_edit->text());
}

void CreatorTextField::paste()
{
    QString pasted = QApplication::clipboard()->text();
    // A null clipboard text leaves the field alone; an empty but non-null one still clears it.
    if (pasted.isNull())
        return;
    if (m_options.number)
        pasted = CreatorFieldRules::digitsOnly(pasted);
    // The whole text is replaced, not only the selection.
    m_edit->setText(pasted);
    m_edit->setCursorPosition(int(m_edit->text().size()));
    Q_EMIT textEdited(text());
}

void CreatorTextField::clear()
{
    m_edit->clear();
    Q_EMIT textEdited(text());
}

void CreatorTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange
        || event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange)
        if (m_edit)
            applyTheme();
}

void CreatorTextField::applyTheme()
{
    const ColorScheme& c = ScreenContext::theme(this).colorScheme;
    // Only number fields show an error; a text field given one keeps its normal colours.
    const bool error = m_options.number && m_error;
    const bool enabled = isEnabled();
    // A disabled field is drawn in the faded on-surface ink throughout (label, text, icons,
    // the line below) on a flat tint with a dashed border, so it reads as fixed at a glance
    // in either theme rather than as a slightly paler field.
    const QColor faded = atOpacity(c.onSurface, 0.38);
    m_label->setText(labelText());
    ResponsiveText::responsive(this, 12, !enabled ? faded : error ? c.error : c.primary, 500).applyTo(m_label);
    m_edit->setPlaceholderText(m_options.hint);
    // A line edit aligns its text by the text's own direction, so digits would sit at the
    // left edge of a right-to-left form; the field's start follows the layout instead.
    m_edit->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute
                         | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 0 8px; font-size: 14px; } QLineEdit:focus { border: 1.5px solid %4; }"
                       " QLineEdit:disabled { background: %5; color: %6; border: 1px dashed %7; }")
            .arg(ControlStyle::cssColor(error ? atOpacity(c.error, 0.04) : atOpacity(c.surfaceContainerHighest, 0.4)),
                 ControlStyle::cssColor(c.onSurface),
                 ControlStyle::cssColor(error ? atOpacity(c.error, 0.5) : atOpacity(c.outline, 0.2)),
                 ControlStyle::cssColor(error ? c.error : atOpacity(c.primary, 0.6)),
                 ControlStyle::cssColor(atOpacity(c.onSurface, 0.06)), ControlStyle::cssColor(faded),
                 ControlStyle::cssColor(atOpacity(c.onSurface, 0.3))));
    if (m_leading)
        m_leading->setIcon(
            MaterialIcon::icon(m_options.icon, enabled ? atOpacity(error ? c.error : c.primary, 0.7) : faded, 18));
    m_trailing->setIcon(m_hasText ? MaterialIcon::icon(MaterialIcon::close, enabled ? c.onSurfaceVariant : faded, 16)
                                  : MaterialIcon::icon(MaterialIcon::contentPaste,
                                                       enabled ? atOpacity(c.primary, 0.7) : faded, 16));
    m_trailing->setToolTip(m_hasText ? loc("clear") : loc("paste"));
    // Non-number fields keep the below line hidden, so nothing more is drawn for them.
    if (!m_options.number)
        return;
    if (error) {
        m_below->setText(*m_error);
        ResponsiveText::responsive(this, 10, enabled ? c.error : faded).applyTo(m_below);
    } else if (m_options.maxValue) {
        m_below->setText(loc("maxAllowed") + QStringLiteral(": ") + QString::number(*m_options.maxValue));
        ResponsiveText::responsive(this, 11, enabled ? c.onSurfaceVariant : faded).applyTo(m_below);
    } else {
        m_below->setText(QString());
    }
    // The line keeps the room of two lines of its larger text whatever it shows, so an
    // error appearing or going never moves what lies below the field (the Create button).
    QLabel probe;
    ResponsiveText::responsive(this, 11, c.onSurfaceVariant).applyTo(&probe);
    // The probe is an unshown label styled like the 11 px maximum hint; the height is twice its
    // line spacing plus 2 px, whatever size the error text uses.
    m_below->setFixedHeight(2 * QFontMetrics(probe.font()).lineSpacing() + 2);
}
