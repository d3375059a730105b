/*
 * Frames the QR input screens: a title bar with back and clear-all, a scrolling body and a confirm
 * button, while the form comes from buildInputContent and the other hooks the frame calls. Set-up
 * is lazy: the first show, confirm or clear calls setUp, which runs initializeScreen once and then
 * rebuild; later rebuilds come from the provider watcher. rebuild restyles the frame from the
 * current theme, places the content widget and hooks its line edits so Return can confirm. confirm
 * checks the input, then the QR capacity, formats the payload and hands it with the smart template
 * to onQRGenerated.
 */
#include "screens/create/types/base_qr_input_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/render/qr_generator_service.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

} // namespace

// Only the frame is built here; no hook runs until setUp.
BaseQRInputScreen::BaseQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("qrInputScreen"));
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar: back (when the page sits on a page stack), title, "Clear all".
    m_bar = new ScreenTitleBar(this);
    auto* bar = m_bar;
    bar->setObjectName(QStringLiteral("inputScreenBar"));
    bar->setFixedHeight(56);
    bar->row()->setContentsMargins(8, 0, 8, 0);
    bar->row()->setSpacing(4);
    m_back = bar->backButton();
    connect(bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    m_title = bar->titleLabel();
    m_title->setObjectName(QStringLiteral("inputScreenTitle"));
    m_clearAll = new QToolButton(bar);
    m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
    m_clearAll->setAutoRaise(true);
    m_clearAll->setCursor(Qt::PointingHandCursor);
    m_clearAll->setIconSize(QSize(24, 24));
    connect(m_clearAll, &QToolButton::clicked, this, &BaseQRInputScreen::clearAllFields);
    bar->addAction(m_clearAll);
    column->addWidget(bar);
    m_divider = new AppBarDivider(this);
    column->addWidget(m_divider);

    // Body: the form, full width, scrolling.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("inputScreenScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget();
    m_body->setObjectName(QStringLiteral("inputScreenBody"));
    m_body->setAutoFillBackground(true);
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(16, 16, 16, 24);
    m_bodyColumn->setSpacing(0);
    // The form is later inserted at index 0, so this stretch stays below it and keeps a short form
    // at the top.
    m_bodyColumn->addStretch(1);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll, 1);

    // Bottom button, always enabled.
    m_buttonArea = new QWidget(this);
    m_buttonArea->setObjectName(QStringLiteral("confirmArea"));
    auto* buttonRow = new QHBoxLayout(m_buttonArea);
    buttonRow->setContentsMargins(16, 8, 16, 12);
    m_confirm = new QPushButton(m_buttonArea);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setFixedHeight(52);
    m_confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_confirm, &QPushButton::clicked, this, &BaseQRInputScreen::confirm);
    buttonRow->addWidget(m_confirm);
    column->addWidget(m_buttonArea);

    // Changes seen before setUp are ignored, so no hook runs before initializeScreen.
    m_watcher = new ProviderWatcher(this, [this] {
        if (m_setUp)
            rebuild();
    });
}

BaseQRInputScreen::~BaseQRInputScreen() = default;

// The flag is set before initializeScreen so repeated calls return early and the rebuild that
// follows, which needs the flag, goes ahead.
void BaseQRInputScreen::setUp()
{
    if (m_setUp)
        return;
    m_setUp = true;
    initializeScreen();
    rebuild();
}

void BaseQRInputScreen::showEvent(QShowEvent* event)
{
    setUp();
    // The watcher is attached on every show, so changes reach rebuild while the page is visible.
    m_watcher->attach();
    QWidget::showEvent(event);
    // The first field is focused once per screen, deferred to the next event-loop pass so the
    // layout and the slide-in have placed it.
    if (!m_firstFieldFocused) {
        m_firstFieldFocused = true;
        // After the page is laid out and its slide-in has placed it.
        QTimer::singleShot(0, this, [this] { focusFirstField(); });
    }
}

// Takes the topmost visible, enabled, tab-focusable text field; on a tie the leading edge wins:
// leftmost in left-to-right, rightmost in right-to-left, measured from the field's right edge.
// Example: fields at (16, 40) and (200, 40) left-to-right pick the one at x 16.
void BaseQRInputScreen::focusFirstField()
{
    // A field the user already reached keeps the focus (the page itself holds it after a push).
    QWidget* focused = QApplication::focusWidget();
    // The screen holding focus itself does not count, so focus moves on into the form after a
    // push.
    if (!m_content || !isVisible() || (focused && focused != this && isAncestorOf(focused)))
        return;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QWidget* first = nullptr;
    QPoint firstAt;
    for (QWidget* w : m_content->findChildren<QWidget*>()) {
        const bool textField =
            qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
        if (!textField || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        const QPoint at = w->mapTo(this, QPoint(rightToLeft ? w->width() : 0, 0));
        const bool before = !first || at.y() < firstAt.y()
            || (at.y() == firstAt.y() && (rightToLeft ? at.x() > firstAt.x() : at.x() < firstAt.x()));
        if (before) {
            first = w;
            firstAt = at;
        }
    }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

// Records the line edit a Return press arrives at before it handles it; the base result is
// returned so the edit still gets the key.
bool BaseQRInputScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_returnFrom = qobject_cast<QLineEdit*>(watched);
    }
    return QWidget::eventFilter(watched, event);
}

void BaseQRInputScreen::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The record is cleared on every key press so a stale edit is never used for a later Return.
    QPointer<QLineEdit> from = m_returnFrom;
    m_returnFrom = nullptr;
    // A line edit passes Return on once it has handled it; a field whose own
    // Return moved the focus on (to the next field) keeps that meaning.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && from && QApplication::focusWidget() == from
        && m_confirm->isEnabled() && m_confirm->isVisible()) {
        event->accept();
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BaseQRInputScreen::rebuild()
{
    if (!m_setUp)
        return;
    const ThemeData& theme = ScreenContext::theme(this);
    styleFrame(theme);

    // The hook may return the same widget or a new one; a replaced widget is deleted on a later
    // event-loop pass rather than at once.
    QWidget* next = buildInputContent(this, theme);
    if (next != m_content) {
        if (m_content)
            m_content->deleteLater();
        m_content = next;
    }
    // A widget not yet in the column is inserted at index 0, above the stretch.
    if (m_content && m_bodyColumn->indexOf(m_content) < 0) {
        m_content->setParent(m_body);
        m_bodyColumn->insertWidget(0, m_content);
        m_content->show();
    }
    if (m_content)
        for (QLineEdit* line : m_content->findChildren<QLineEdit*>()) {
            // Removing first keeps each edit with a single registration of this filter across
            // rebuilds, and new edits get hooked too.
            line->removeEventFilter(this);
            line->installEventFilter(this);
        }
    update();
}

void BaseQRInputScreen::styleFrame(const ThemeData& theme)
{
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    QPalette bodyPal = m_body->palette();
    bodyPal.setColor(QPalette::Window, theme.scaffoldBackground);
    m_body->setPalette(bodyPal);
    m_scroll->viewport()->setPalette(bodyPal);

    m_bar->applyTheme(theme);
    // Back is shown only when a Navigator holds the page.
    m_back->setVisible(Navigator::of(this) != nullptr);

    m_title->setText(getTypeTitle());
    ResponsiveText::responsive(this, 22, cs.onSurface, 700).applyTo(m_title);

    m_clearAll->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::clearAll, cs.onSurface, 24)));
    m_clearAll->setToolTip(AppLocalizations::translate(QStringLiteral("clearAllFields")));

    m_confirm->setText(AppLocalizations::translate(QStringLiteral("confirm")));
    const QColor fill = ControlStyle::filledButtonFill(theme);
    // Hover uses darker(108) and pressed darker(118); the font size follows the responsive size
    // for a base of 16.
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                       " border-radius: 14px; font-size: %3px; font-weight: 600; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:pressed { background: %5; }")
            .arg(ControlStyle::cssColor(cs.onPrimary), ControlStyle::cssColor(fill))
            .arg(qRound(ResponsiveText::getResponsiveFontSize(this, 16)))
            .arg(ControlStyle::cssColor(fill.darker(108)), ControlStyle::cssColor(fill.darker(118))));
}

void BaseQRInputScreen::confirm()
{
    // setUp makes confirm work even before the page was ever shown.
    setUp();
    if (!validateInput())
        return;
    if (!validateQRCapacity())
        return;
    const QString payload = getFormattedData();
    // An empty payload stops silently, with no message; a missing callback drops a valid payload.
    if (payload.isEmpty())
        return;
    if (m_args.onQRGenerated)
        m_args.onQRGenerated(payload, smartTemplate());
}

void BaseQRInputScreen::clearAllFields()
{
    setUp();
    // Updates stay off while each field's listeners react to the clear, so the screen repaints
    // once at the end.
    setUpdatesEnabled(false);
    for (UnifiedQRTextField* field : clearableControllers()) {
        if (!field)
            continue;
        field->clear(); // empty text, caret at 0; the field's listeners fire as for an edit
    }
    clearExtraState();
    setUpdatesEnabled(true);
    update();
}

bool BaseQRInputScreen::isOverCapacity() const
{
    // Smart mode never counts as over capacity, and an empty payload is not checked.
    if (m_args.smartMode)
        return false;
    const QString payload = getFormattedData();
    if (payload.isEmpty())
        return false;
    return !QRGeneratorService::canEncode(payload);
}

bool BaseQRInputScreen::validateQRCapacity()
{
    if (isOverCapacity()) {
        CustomSnackBar::showError(this, AppLocalizations::translate(QStringLiteral("qrDataTooLong")));
        return false;
    }
    return true;
}

QRTemplate BaseQRInputScreen::smartTemplate()
{
    QRTemplate t;
    t.id = QStringLiteral("smart");
    t.name = QStringLiteral("Smart");
    t.description = QString();
    t.styleOptions = QRStyleOptions(); // version 4, level L, black on white, square shapes
    // createdAt takes the current time, so each call returns a template with a different
    // timestamp.
    t.createdAt = QDateTime::currentDateTime();
    t.isFavorite = false;
    t.type = QRTemplateType::custom;
    t.isMerged = true;
    // The code sits centred at a quarter of the size.
    t.qrX = 0.5;
    t.qrY = 0.5;
    t.qrScale = 0.25;
    t.lockedCenterIcon = false;
    t.ownedFromReady = false;
    t.sharedImport = false;
    return t;
}
