/*
 * Keeps a search field in step with a shared text-and-caret controller and shows a paste or a
 * clear button at the field's end. Edits in the QLineEdit go to the controller through setText.
 * The controller's changed signal comes back to controllerChanged, which copies text and caret
 * into the field only where they differ, swaps the end button and calls the owner's onChanged.
 * Because setText returns early when neither text nor caret moved, the round trip settles after
 * one pass. Paste and clear change the controller, not the field, and reach the field through that
 * same signal.
 */
#include "widgets/records/qr_search_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"

// ---- SearchTextController ---------------------------------------------------

void SearchTextController::setText(const QString& text, int cursorPosition)
{
    // Any negative position puts the caret at the end, and larger ones are clamped to the length:
    // setText("abc", 9) leaves the caret at 3, and setText("abc", -5) also leaves it at 3.
    const int cursor = cursorPosition < 0 ? int(text.size()) : std::min(cursorPosition, int(text.size()));
    // Emitting nothing for an unchanged value is what ends the field-controller loop: the field's
    // echo of a change arrives with the same text and caret.
    if (text == m_text && cursor == m_cursor)
        return;
    m_text = text;
    m_cursor = cursor;
    Q_EMIT changed();
}

// Keeps the text and moves only the caret. A negative position becomes 0 here rather than the end,
// because setText reads negatives as "end".
void SearchTextController::setCursorPosition(int position) { setText(m_text, std::max(0, position)); }

// ---- QRSearchBar ------------------------------------------------------------

namespace {
constexpr int kSearchFieldHeight = 48;
constexpr int kSearchRadius = 12;
} // namespace

QRSearchBar::QRSearchBar(SearchTextController* controller, QString hintText,
                         std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onChanged(std::move(onChanged))
    , m_edit(new QLineEdit(this))
    , m_clear(new QToolButton(this))
    , m_paste(new QToolButton(this))
{
    setObjectName(QStringLiteral("searchBar"));
    setFixedHeight(kSearchFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addSpacing(40); // the search icon, painted at the start
    m_edit->setObjectName(QStringLiteral("searchField"));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(hintText);
    // The filter lets the bar repaint its focus outline when the field gains or loses focus.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    // Both buttons share the one end slot; the constructor and controllerChanged keep exactly one
    // of them visible.
    for (QToolButton* b : {m_clear, m_paste}) {
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedSize(40, 40);
        b->setIconSize(QSize(20, 20));
        row->addWidget(b);
    }
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_paste->setObjectName(QStringLiteral("pasteButton"));
    connect(m_clear, &QToolButton::clicked, this, &QRSearchBar::clearText);
    connect(m_paste, &QToolButton::clicked, this, &QRSearchBar::paste);

    // The field tells the controller of edits and caret moves; the controller,
    // whoever changed it, tells the field and the owner.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires for the user's edits, not for setText calls, so text written into the
        // field by controllerChanged is not sent back here.
        if (m_controller)
            m_controller->setText(text, m_edit->cursorPosition());
    });
    connect(m_edit, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        // A caret move is passed on only while the field and the controller hold the same text, so
        // a move that belongs to an edit not yet passed on is not applied to the old text.
        if (m_controller && m_edit->text() == m_controller->text())
            m_controller->setCursorPosition(now);
    });
    if (m_controller) {
        // The field starts with the controller's text and caret. The changed connection is made
        // afterwards, so building the bar never calls onChanged.
        m_hasText = !m_controller->text().isEmpty();
        m_edit->setText(m_controller->text());
        m_edit->setCursorPosition(m_controller->cursorPosition());
        // The connection ends with the bar; the controller stays the owner's.
        connect(m_controller, &SearchTextController::changed, this, &QRSearchBar::controllerChanged);
    }
    // Without a controller m_hasText stays false, so the paste button shows, and paste then does
    // nothing.
    m_clear->setVisible(m_hasText);
    m_paste->setVisible(!m_hasText);
    refreshStyle();
}

QToolButton* QRSearchBar::endButton() const { return m_hasText ? m_clear : m_paste; }

void QRSearchBar::controllerChanged()
{
    // Runs for every change of the controller, whether it came from this field, from paste or
    // clear, or from another field sharing the controller. Each write to the field is skipped when
    // the value already matches.
    const QString text = m_controller->text();
    if (m_edit->text() != text)
        m_edit->setText(text);
    if (m_edit->cursorPosition() != m_controller->cursorPosition())
        m_edit->setCursorPosition(m_controller->cursorPosition());
    const bool hasText = !text.isEmpty();
    // The buttons swap only when the text goes from empty to non-empty or back, not on every
    // keystroke.
    if (hasText != m_hasText) {
        m_hasText = hasText;
        m_clear->setVisible(m_hasText);
        m_paste->setVisible(!m_hasText);
    }
    if (m_onChanged)
        m_onChanged(text);
}

void QRSearchBar::paste()
{
    const QString clip = QApplication::clipboard()->text();
    // An empty clipboard or a missing controller leaves everything as it is. Otherwise the
    // clipboard replaces the whole query, and the default caret of -1 puts the caret at its end.
    if (clip.isEmpty() || !m_controller)
        return;
    m_controller->setText(clip);
    m_edit->setFocus();
}

void QRSearchBar::clearText()
{
    if (!m_controller)
        return;
    // Clearing an already empty query changes no value, so onChanged is called here with an empty
    // string. In the other case, clear() reaches onChanged through controllerChanged.
    if (m_controller->text().isEmpty()) {
        if (m_onChanged)
            m_onChanged(QString());
        return;
    }
    m_controller->clear();
}

// Called again on language and palette changes. The field's base is made transparent so the box
// drawn in paintEvent shows through it.
void QRSearchBar::refreshStyle()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    m_edit->setFont(ScreenContext::font(m_edit->font(), 15, 400));
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, s.onSurface);
    pal.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    m_edit->setPalette(pal);
    m_clear->setIcon(MaterialIcon::icon(MaterialIcon::close, s.onSurfaceVariant, 20));
    m_clear->setToolTip(loc("clear"));
    m_clear->setAccessibleName(loc("clear"));
    m_paste->setIcon(MaterialIcon::icon(MaterialIcon::contentPaste, s.onSurfaceVariant, 20));
    m_paste->setToolTip(loc("paste"));
    m_paste->setAccessibleName(loc("paste"));
    update();
}

void QRSearchBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const bool focused = m_edit->hasFocus();
    // Inset by half of the 1.5 px focus pen so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(atOpacity(s.surfaceContainerHighest, 0.5));
    p.setPen(focused ? QPen(atOpacity(s.primary, 0.5), 1.5) : QPen(Qt::NoPen));
    p.drawRoundedRect(box, kSearchRadius, kSearchRadius);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 22 px icon sits 12 px from the start edge and is mirrored right-to-left; the 40 px
    // spacing at the start of the row keeps the field clear of it. At the bar's 48 px height its
    // top is at 13.
    const QRectF icon(rtl ? width() - 12 - 22 : 12, (height() - 22) / 2.0, 22, 22);
    MaterialIcon::paint(p, icon, MaterialIcon::search, s.onSurfaceVariant, 22);
}

bool QRSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // paintEvent reads the field's focus to draw the outline, so each focus change needs a
    // repaint.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void QRSearchBar::changeEvent(QEvent* event)
{
    // A language change alters the tooltips and a palette change alters the colours; both are
    // reapplied.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refreshStyle();
    QWidget::changeEvent(event);
}
