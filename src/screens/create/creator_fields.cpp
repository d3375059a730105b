#include "screens/create/creator_fields.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/material_icon.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

namespace CreatorFieldRules {

QString digitsOnly(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

std::optional<QString> clampedToMax(const QString& text, std::optional<int> maxValue)
{
    if (!maxValue || text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    const bool allDigits = digitsOnly(text) == text;
    // A digit string beyond the integers is above any maximum.
    const bool above = ok ? value > *maxValue : allDigits;
    if (!above)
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
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("fieldEdit"));
    if (m_options.number)
        m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    if (m_options.icon)
        m_edit->addAction(MaterialIcon::icon(m_options.icon, Qt::gray, 18), QLineEdit::LeadingPosition);
    row->addWidget(m_edit, 1);
    m_trailing = new QToolButton(this);
    m_trailing->setObjectName(QStringLiteral("fieldTrailing"));
    m_trailing->setCursor(Qt::PointingHandCursor);
    m_trailing->setAutoRaise(true);
    row->addWidget(m_trailing);
    column->addLayout(row);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("fieldError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { onChanged(); });
    connect(m_trailing, &QToolButton::clicked, this, [this] {
        if (m_hasText)
            clear();
        else
            paste();
    });
    applyTheme();
}

QString CreatorTextField::text() const { return m_edit->text(); }

void CreatorTextField::setText(const QString& text) { m_edit->setText(text); }

QString CreatorTextField::labelText() const
{
    return m_options.label + (m_options.number && m_options.isRequired ? QStringLiteral(" *") : QString());
}

void CreatorTextField::setErrorText(std::optional<QString> error)
{
    m_error = std::move(error);
    applyTheme();
}

void CreatorTextField::onChanged()
{
    if (m_options.number) {
        if (const std::optional<QString> clamped = CreatorFieldRules::clampedToMax(m_edit->text(), m_options.maxValue)) {
            m_edit->setText(*clamped); // runs onChanged again with the maximum
            m_edit->setCursorPosition(int(clamped->size()));
            return;
        }
    }
    const bool has = !m_edit->text().isEmpty();
    if (has != m_hasText) {
        m_hasText = has;
        applyTheme();
    }
    Q_EMIT textChanged(m_edit->text());
}

void CreatorTextField::paste()
{
    QString pasted = QApplication::clipboard()->text();
    if (pasted.isNull())
        return;
    if (m_options.number)
        pasted = CreatorFieldRules::digitsOnly(pasted);
    // The whole text is replaced, not only the selection.
    m_edit->setText(pasted);
    m_edit->setCursorPosition(int(m_edit->text().size()));
}

void CreatorTextField::clear() { m_edit->clear(); }

void CreatorTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        if (m_edit)
            applyTheme();
}

void CreatorTextField::applyTheme()
{
    const ColorScheme& c = ScreenContext::theme(this).colorScheme;
    const bool error = m_options.number && m_error && !m_error->isEmpty();
    m_label->setText(labelText());
    m_label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 500;")
                               .arg(ControlStyle::cssColor(error ? c.error : c.primary)));
    m_edit->setPlaceholderText(m_options.hint);
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 10px; font-size: 14px; } QLineEdit:focus { border: 1.5px solid %4; }")
            .arg(ControlStyle::cssColor(error ? atOpacity(c.error, 0.04) : atOpacity(c.surfaceContainerHighest, 0.4)),
                 ControlStyle::cssColor(c.onSurface),
                 ControlStyle::cssColor(error ? atOpacity(c.error, 0.5) : atOpacity(c.outline, 0.2)),
                 ControlStyle::cssColor(error ? c.error : atOpacity(c.primary, 0.6))));
    m_trailing->setIcon(m_hasText ? MaterialIcon::icon(MaterialIcon::close, c.onSurfaceVariant, 16)
                                  : MaterialIcon::icon(MaterialIcon::contentPaste, atOpacity(c.primary, 0.7), 16));
    m_errorLabel->setVisible(error);
    if (error) {
        m_errorLabel->setText(*m_error);
        m_errorLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt;").arg(ControlStyle::cssColor(c.error)));
    }
}
