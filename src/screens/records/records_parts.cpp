/*
 * Holds shared pieces of the records screens: a tappable icon-and-label button, a turning busy
 * arc, an event filter that defers a reload until a hidden page is shown again, and helpers that
 * build and theme the title bar and run the deletion and PDF export coroutines. Both coroutines
 * guard the widgets they touch with QPointer, because the screen can be closed while they wait,
 * and they only show messages over a context that still exists.
 */
#include "screens/records/records_parts.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/settings_button.h"

// Strong focus lets keyPressEvent activate the button from the keyboard. The fixed size policy
// makes the width follow sizeHint.
IconNavBtn::IconNavBtn(char32_t icon, QString labelKey, QColor color, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_labelKey(std::move(labelKey))
    , m_color(std::move(color))
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The label is reread through loc, so a call after the language changed also refreshes the
// accessible name. updateGeometry then lets a different first word resize the button.
void IconNavBtn::setColor(const QColor& color)
{
    m_color = color;
    setAccessibleName(loc(m_labelKey));
    updateGeometry();
    update();
}

// Only the text before the first space is shown: "Saved codes" shows "Saved". A label without
// spaces shows whole.
QString IconNavBtn::shownText() const { return loc(m_labelKey).section(QLatin1Char(' '), 0, 0); }

void IconNavBtn::tap()
{
    // A copy is called, so the callable stays alive even if running it deletes this button or
    // replaces m_onTap.
    const std::function<void()> call = m_onTap;
    if (call)
        call();
}

QSize IconNavBtn::sizeHint() const
{
    const QFontMetricsF fm(ScreenContext::font(font(), 11, 600));
    // The width is the shown text's advance plus 20, but never under 52, and the height is 48. A
    // 40-pixel word gives 60 by 48; a 20-pixel word gives 52 by 48.
    return {int(std::max(52.0, fm.horizontalAdvance(shownText()) + 20)), 48};
}

void IconNavBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres so it is not clipped at the
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(atOpacity(m_color, 0.1));
    // Focus raises the border's opacity from 0.3 to 0.8 and its width from 1 to 1.5.
    p.setPen(QPen(atOpacity(m_color, hasFocus() ? 0.8 : 0.3), hasFocus() ? 1.5 : 1));
    p.drawRoundedRect(box, 12, 12);
    // The icon fills the band from y 5 to 25, and the text starts just below it at y 26.
    MaterialIcon::paint(p, QRectF(0, 5, width(), 20), m_icon, m_color, 20);
    const QFont f = ScreenContext::font(font(), 11, 600);
    p.setFont(f);
    p.setPen(m_color);
    p.drawText(QRectF(2, 26, width() - 4, height() - 28), Qt::AlignHCenter | Qt::AlignTop, shownText());
}

void IconNavBtn::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button does not tap, so dragging off the button cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void IconNavBtn::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Space tap. Other keys go to QWidget, so focus movement still works.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("busyIndicator"));
    // The 48-pixel minimum holds the 36-pixel arc plus its 4-pixel pen.
    setMinimumSize(48, 48);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF arc(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    p.setPen(QPen(ScreenContext::theme(this).colorScheme.primary, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. The negative start makes a growing m_angle turn the
    // arc clockwise, and the 270-degree span leaves a quarter gap.
    p.drawArc(arc, -m_angle * 16, 270 * 16);
}

void BusyIndicator::timerEvent(QTimerEvent*)
{
    // At 12 degrees per 33 ms tick, 30 ticks make a turn, roughly once a second.
    m_angle = (m_angle + 12) % 360;
    update();
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only while the indicator is shown, and the check stops a second show from
    // starting another.
    if (!m_timer)
        m_timer = startTimer(33);
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The id is zeroed so the next show starts a fresh timer.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

// Parented to the page, the filter lives as long as the page, which keeps m_page valid. The
// installed filter lets it see the page's Show events.
ReloadOnReturn::ReloadOnReturn(QWidget* page, std::function<bool()> mayReload, std::function<void()> reload)
    : QObject(page)
    , m_page(page)
    , m_mayReload(std::move(mayReload))
    , m_reload(std::move(reload))
{
    page->installEventFilter(this);
}

// Only a change seen while hidden is remembered.
void ReloadOnReturn::storeChanged()
{
    if (!m_page->isVisible())
        m_due = true;
}

void ReloadOnReturn::reloadIfDue()
{
    // An empty mayReload counts as agreement.
    if (!m_due || !m_page->isVisible() || (m_mayReload && !m_mayReload()))
        return;
    // The flag is cleared before reloading, so a reload that leads back here does not run twice.
    m_due = false;
    m_reload();
}

bool ReloadOnReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Show)
        reloadIfDue();
    // The base result is returned, so the page still receives the Show event.
    return QObject::eventFilter(watched, event);
}

namespace RecordsParts {

// Auto-raise keeps the button flat until hovered. Icons are 24 pixels.
QToolButton* barButton(const QString& objectName, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(24, 24));
    return b;
}

void styleBarButton(QToolButton* button, char32_t icon, const QColor& color, const QString& tooltipKey)
{
    button->setIcon(MaterialIcon::icon(icon, color, 24));
    button->setToolTip(loc(tooltipKey));
    // The accessible name repeats the translated tooltip.
    button->setAccessibleName(button->toolTip());
}

RecordsBar addTitleBar(QWidget* page, QVBoxLayout* column, const QString& barName, const QString& titleName,
                       const QList<QToolButton*>& between)
{
    RecordsBar out;
    out.bar = new ScreenTitleBar(page);
    out.bar->setObjectName(barName);
    out.bar->setFixedHeight(56);
    out.bar->row()->setContentsMargins(8, 0, 8, 0);
    // Back removes the page from its navigator. It does nothing when the page has no navigator.
    QObject::connect(out.bar, &ScreenTitleBar::backRequested, page, [page] {
        if (Navigator* nav = Navigator::of(page))
            nav->removePage(page);
    });
    out.bar->titleLabel()->setObjectName(titleName);
    out.refresh = barButton(QStringLiteral("refreshButton"), out.bar);
    out.deleteAll = barButton(QStringLiteral("deleteAllButton"), out.bar);
    // The order of addAction calls sets the order of the buttons: refresh, the between buttons,
    // delete-all, then settings.
    out.bar->addAction(out.refresh);
    for (QToolButton* button : between)
        out.bar->addAction(button);
    out.bar->addAction(out.deleteAll);
    out.bar->addAction(new SettingsButton(out.bar));
    column->addWidget(out.bar);
    column->addWidget(new AppBarDivider(page));
    return out;
}

// Needs calling again after a theme or language change, since texts and icons are fixed when set.
// Delete-all takes the error colour.
void RecordsBar::restyle(QWidget* page, const ThemeData& theme, const QString& titleKey) const
{
    const ColorScheme& cs = theme.colorScheme;
    bar->applyTheme(theme);
    bar->titleLabel()->setText(loc(titleKey));
    ResponsiveText::responsive(page, 22, cs.onSurface, 700).applyTo(bar->titleLabel());
    styleBarButton(refresh, MaterialIcon::refresh, cs.onSurface, QStringLiteral("refresh"));
    styleBarButton(deleteAll, MaterialIcon::deleteOutline, cs.error, QStringLiteral("clearAllHistory"));
}

OverlayHost::Options sheetOptions()
{
    OverlayHost::Options o;
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    o.fullWidth = true;
    o.margins = QMargins(0, 0, 0, 0);
    return o;
}

// The C locale keeps Western digits and this fixed pattern whatever language the interface uses.
QString cardDate(const QDateTime& time) { return QLocale::c().toString(time, QStringLiteral("yyyy/MM/dd  HH:mm")); }

QCoro::Task<> reportFailedDeletion(QWidget* context, QCoro::Task<bool> deletion, std::function<void()> reload)
{
    // The guard is taken before awaiting, because the widget may be destroyed while the store
    // writes.
    QPointer<QWidget> ctx(context);
    const bool saved = co_await std::move(deletion);
    if (saved)
        co_return;
    // A failed write is always logged. The message and reload only follow while the context still
    // exists.
    qCWarning(lcStore) << "a deletion could not be written; the entry is listed again";
    if (!ctx)
        co_return;
    CustomSnackBar::showError(ctx, loc("errorDeleting"));
    if (reload)
        reload();
}

QCoro::Task<> exportReport(QWidget* context, std::function<QCoro::Task<QByteArray>()> build, QString fileName)
{
    QPointer<QWidget> ctx(context);
    // Host and dialog are captured before building starts, so the dialog can still be closed
    // through the host after the screen is gone.
    QPointer<OverlayHost> host = OverlayHost::of(context);
    AppDialogs::showLoading(context, loc("generating"));
    QPointer<QWidget> dialog = AppDialogs::currentLoading(context);

    std::optional<QByteArray> document;
    try {
        QCoro::Task<QByteArray> building = build();
        document = co_await std::move(building);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "the report could not be built:" << e.what();
    }
    // The dialog belongs to the window, not to the screen: it closes even when
    // the screen was left while the report was being built.
    if (host && dialog)
        host->close(dialog);
    if (!ctx)
        co_return;
    if (!document) {
        CustomSnackBar::showError(ctx, loc("errorGeneratingPDF"));
        co_return;
    }
    // Only an exception from sharePDF counts as failure. A normal return, including a cancelled
    // save, shows nothing.
    bool failed = false;
    try {
        QCoro::Task<> sharing = QRPdfService::sharePDF(*document, fileName);
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "the report could not be handed on:" << e.what();
        failed = true;
    }
    if (failed && ctx)
        CustomSnackBar::showError(ctx, loc("errorGeneratingPDF"));
}

} // namespace RecordsParts
