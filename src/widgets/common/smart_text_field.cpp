/*
 * Wraps a frameless QLineEdit in a FieldBox with a floating label and leading glyph, and adds an
 * error label below it. Options are copied in once, and the setters write back into that copy so
 * later restyling and button choices see current values. Each edit passes the length validator,
 * then updates the box's filled state and the one visible trailing button, then is re-emitted as
 * textChanged. Colours, fonts and icons come from the screen theme in refreshStyle, which reruns
 * on show and on palette or parent changes.
 */
#include "widgets/common/smart_text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/child_signals.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/screen_context.h"
#include "widgets/common/field_box.h"
#include "widgets/common/field_input.h"

namespace {

// Hidden text is drawn with bullets ("•").
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        // Only the password character hint is replaced; every other hint goes to the wrapped
        // style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle* bulletStyle()
{
    // One style is shared by all fields. The QPointer becomes null once the style is destroyed
    // along with qApp, so a later call builds a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new BulletStyle();
        style->setParent(qApp);
    }
    return style;
}

} // namespace

SmartTextField::SmartTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_box(new FieldBox(this))
    , m_edit(new QLineEdit())
    , m_error(new QLabel(this))
    , m_obscured(m_options.obscureText)
{
    setObjectName(QStringLiteral("SmartTextField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_box);
    column->addWidget(m_error);

    m_edit->setObjectName(QStringLiteral("editor"));
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // applyObscured later sets these hints again, adding the hidden-text flags when the field is
    // obscured.
    m_edit->setInputMethodHints(m_options.keyboardType);
    m_box->setEditor(m_edit, false);
    m_box->setLabel(m_options.label);
    // Focusing the field, by tab order or setFocus, puts the cursor in the line edit.
    setFocusProxy(m_edit);

    auto* validator = new FieldInputValidator(m_edit);
    // An absent maxLength is passed on as -1, the same value setText and paste give cutToLength.
    validator->setMaxLength(m_options.maxLength.value_or(-1));
    m_edit->setValidator(validator);

    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(12, 0, 12, 0);

    // Three buttons are made, but updateTrailing keeps at most one of them visible.
    m_toggle = m_box->makeTrailingButton(QStringLiteral("toggleObscure"));
    m_clear = m_box->makeTrailingButton(QStringLiteral("clearButton"));
    m_paste = m_box->makeTrailingButton(QStringLiteral("pasteButton"));
    m_clear->setToolTip(AppLocalizations::translate(QStringLiteral("clear")));
    m_paste->setToolTip(AppLocalizations::translate(QStringLiteral("paste")));

    connect(m_toggle, &QToolButton::clicked, this, [this] {
        // Flips the state, then refreshStyle swaps the eye icon to match it.
        m_obscured = !m_obscured;
        applyObscured();
        refreshStyle();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        // focusTarget is a QPointer, so a target that was destroyed is null and skipped.
        if (m_options.focusTarget)
            m_options.focusTarget->setFocus(Qt::OtherFocusReason);
    });
    connect(m_paste, &QToolButton::clicked, this, &SmartTextField::paste);
    connect(m_edit, &QLineEdit::textChanged, this, [this, validator](const QString& text) {
        validator->setAccepted(text);
        const bool has = !text.isEmpty();
        // Only a switch between empty and non-empty touches the box and the buttons. Typing "a"
        // and then "ab" updates them once.
        if (has != m_hasText) {
            m_hasText = has;
            m_box->setFilled(has);
            updateTrailing();
        }
        Q_EMIT textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_options.onSubmitted)
            m_options.onSubmitted();
        Q_EMIT submitted();
    });

    // The initial state from Options is applied only after all child widgets and connections
    // exist.
    applyObscured();
    setFieldEnabled(m_options.enabled);
    setErrorText(m_options.errorText);
    updateTrailing();
    refreshStyle();
}

// The editor's focus-out comes from ~QWidget, after this.
SmartTextField::~SmartTextField() { disconnectFromChildren(this); }

QString SmartTextField::text() const { return m_edit->text(); }

void SmartTextField::setText(const QString& text)
{
    m_edit->setText(FieldInput::cutToLength(text, m_options.maxLength.value_or(-1)));
}

void SmartTextField::clear() { m_edit->clear(); }

void SmartTextField::setLabel(const QString& label)
{
    m_options.label = label;
    m_box->setLabel(label);
}

void SmartTextField::setErrorText(const std::optional<QString>& errorText)
{
    m_options.errorText = errorText;
    const bool has = errorText.has_value();
    m_box->setError(has);
    // At most four lines of the message are shown.
    QString shown = errorText.value_or(QString());
    const QStringList lines = shown.split(QLatin1Char('\n'));
    if (lines.size() > 4)
        shown = lines.mid(0, 4).join(QLatin1Char('\n'));
    m_error->setText(shown);
    m_error->setVisible(has);
    if (has) {
        const QFontMetrics fm(m_error->font());
        // Capping the height at four line spacings plus 2 also clips word-wrapped lines beyond the
        // fourth.
        m_error->setMaximumHeight(fm.lineSpacing() * 4 + 2);
    }
}

void SmartTextField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    m_edit->setEnabled(enabled);
    m_box->setEnabled(enabled);
}

QToolButton* SmartTextField::trailingButton() const
{
    // isHidden rather than isVisible, so this answers correctly before the field itself is shown.
    for (QToolButton* b : {m_toggle, m_clear, m_paste})
        if (!b->isHidden())
            return b;
    return nullptr;
}

void SmartTextField::paste()
{
    const QString clip = QApplication::clipboard()->text();
    // An empty clipboard leaves the field's text unchanged.
    if (clip.isEmpty())
        return;
    // Paste replaces the whole text rather than inserting at the cursor, then moves the cursor to
    // the end.
    m_edit->setText(FieldInput::cutToLength(clip, m_options.maxLength.value_or(-1)));
    m_edit->setCursorPosition(int(m_edit->text().size()));
}

void SmartTextField::updateTrailing()
{
    const bool toggle = m_options.obscureText;
    // An obscured field shows only the eye toggle, never paste or clear. Otherwise it shows paste
    // while empty and clear once there is text.
    const bool actions = !toggle && m_options.showActions;
    m_toggle->setVisible(toggle);
    m_clear->setVisible(actions && m_hasText);
    m_paste->setVisible(actions && !m_hasText);
}

void SmartTextField::applyObscured()
{
    if (m_obscured) {
        m_edit->setStyle(bulletStyle());
        m_edit->setEchoMode(QLineEdit::Password);
        // These flags ask input methods not to predict, capitalise or keep the hidden text.
        m_edit->setInputMethodHints(m_options.keyboardType | Qt::ImhHiddenText | Qt::ImhSensitiveData
                                    | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    } else {
        m_edit->setEchoMode(QLineEdit::Normal);
        m_edit->setInputMethodHints(m_options.keyboardType);
    }
}

void SmartTextField::refreshStyle()
{
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& s = theme.colorScheme;

    ResponsiveText::bodyLarge(this, s.onSurface).applyTo(m_edit);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, s.onSurface);
    pal.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    m_edit->setPalette(pal);

    FieldBox::Look look;
    // When the scheme has no valid surfaceContainerHighest, the fill falls back to plain surface.
    look.fill = s.surfaceContainerHighest.isValid() ? atOpacity(s.surfaceContainerHighest, 0.6) : s.surface;
    look.border = atOpacity(s.outline, 0.5);
    look.focusedBorder = s.primary;
    look.errorBorder = s.error;
    look.focusedBorderWidth = 2.0;
    look.label = s.onSurfaceVariant;
    look.floatedLabel = s.primary;
    look.focusedLabel = s.primary;
    look.error = s.error;
    m_box->setLook(look);

    const int iconPx = qRound(ResponsiveText::getResponsiveSize(this, 22));
    m_box->setLeadingGlyph(m_options.icon, atOpacity(s.primary, 0.7), iconPx);

    // The icon follows m_obscured, so after each toggle it shows the current state.
    m_toggle->setIcon(MaterialIcon::icon(m_obscured ? MaterialIcon::visibilityOff : MaterialIcon::visibility,
                                         s.onSurfaceVariant, 20));
    m_clear->setIcon(MaterialIcon::icon(MaterialIcon::clear, s.onSurfaceVariant, 20));
    m_paste->setIcon(MaterialIcon::icon(MaterialIcon::contentPaste, s.onSurfaceVariant, 20));

    ResponsiveText::bodySmall(this, s.error).applyTo(m_error);
}

void SmartTextField::changeEvent(QEvent* event)
{
    // The theme is read through the widget itself, so a new parent or palette can change every
    // colour here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refreshStyle();
    QWidget::changeEvent(event);
}

void SmartTextField::showEvent(QShowEvent* event)
{
    // Refreshing on show picks up the theme of the widget's final place in the tree.
    refreshStyle();
    QWidget::showEvent(event);
}
