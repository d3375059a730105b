/*
 * Runs the sync host page. On first show it starts the host through TemplateSyncService and shows
 * a spinner. It then shows either a failure box with a retry button, or the host's offer as a QR
 * code with its address, a key-age bar and a lifetime countdown. Each start bumps m_generation.
 * Every asynchronous continuation checks that counter, m_closed and a QPointer, so late results
 * from an older start or a destroyed screen are dropped. refresh() derives what is visible from
 * the state flags, and applyStyle() re-themes the widgets. Receiving templates closes the page
 * with the count after closeDelay. Back, Escape and destruction stop the host at most once.
 */
#include "screens/templates/template_sync_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "services/templates/template_sync_service.h"
#include "core/theme/base_theme.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"

namespace {

// Side of the QR image in logical pixels; the key bar uses the same width so it lines up under the
// code.
constexpr int kCodeSide = 240;

QString tr_(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// A turning arc while the host starts.
class SyncSpinner : public QWidget {
public:
    // At 16 ms per tick and 6 degrees per step, a full turn takes 60 ticks, about 0.96 s.
    explicit SyncSpinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    // The timer runs only while the spinner is visible, so a hidden spinner causes no repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, 4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt measures arc angles in sixteenths of a degree. The negative start makes the arc turn
        // clockwise as m_angle grows, and its 270-degree span leaves a quarter gap. The 4 px inset
        // with a 4 px pen keeps the round caps inside the 40×40 box.
        p.drawArc(QRectF(4, 4, 32, 32), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
    QColor m_color = Qt::blue;
};

} // namespace

// How much of the current key's life is left, as a thin bar.
class SyncKeyBar : public QWidget {
public:
    // Fixed to kCodeSide × 4 px, so it matches the QR code's width.
    explicit SyncKeyBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kCodeSide, 4);
    }
    void setFraction(double fraction)
    {
        // The value is clamped to [0, 1] so the fill never overruns the track. For example, 0.7
        // fills 168 of the 240 px.
        m_fraction = qBound(0.0, fraction, 1.0);
        update();
    }
    void setColors(const QColor& track, const QColor& fill)
    {
        m_track = track;
        m_fill = fill;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_track);
        p.drawRoundedRect(rect(), 2, 2);
        QRectF filled(0, 0, width() * m_fraction, height());
        // In right-to-left layouts the fill is anchored to the right edge, so it shrinks towards
        // that edge.
        if (layoutDirection() == Qt::RightToLeft)
            filled.moveRight(width());
        p.setBrush(m_fill);
        p.drawRoundedRect(filled, 2, 2);
    }

private:
    double m_fraction = 1.0;
    QColor m_track = Qt::lightGray;
    QColor m_fill = Qt::blue;
};

// Every state box is built up front. refresh() only toggles their visibility, so no widget is
// created or destroyed as the state changes.
TemplateSyncScreen::TemplateSyncScreen(QString acceptedDeviceCode, QWidget* parent)
    : QWidget(parent)
    , m_acceptedDeviceCode(std::move(acceptedDeviceCode))
{
    setObjectName(QStringLiteral("templateSyncScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setFixedHeight(56);
    m_bar->row()->setContentsMargins(4, 0, 4, 0);
    m_bar->row()->setSpacing(0);
    m_back = m_bar->backButton();
    // A null QVariant as the result means the user left before any templates arrived.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] { leave(QVariant()); });
    m_title = m_bar->titleLabel();
    m_title->setObjectName(QStringLiteral("pageTitle"));
    page->addWidget(m_bar);
    m_divider = new AppBarDivider(this);
    page->addWidget(m_divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(m_scroll, 1);

    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 20, 16, 20);
    auto* columnWidget = new QWidget(content);
    columnWidget->setMaximumWidth(480);
    // Equal stretches on both sides centre the column. The column's stretch of 100 lets it take
    // almost all the width until its 480 px cap.
    outer->addStretch(1);
    outer->addWidget(columnWidget, 100);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_hint = new QLabel(columnWidget);
    m_hint->setObjectName(QStringLiteral("syncHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hint);

    m_spinner = new SyncSpinner(columnWidget);
    m_spinner->setObjectName(QStringLiteral("syncSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_failedBox = new QWidget(columnWidget);
    m_failedBox->setObjectName(QStringLiteral("syncFailed"));
    auto* failed = new QVBoxLayout(m_failedBox);
    failed->setContentsMargins(0, 8, 0, 8);
    failed->setSpacing(12);
    m_failedIcon = new QLabel(m_failedBox);
    m_failedIcon->setAlignment(Qt::AlignCenter);
    failed->addWidget(m_failedIcon);
    m_failedText = new QLabel(m_failedBox);
    m_failedText->setWordWrap(true);
    m_failedText->setAlignment(Qt::AlignCenter);
    failed->addWidget(m_failedText);
    m_retry = new QPushButton(m_failedBox);
    m_retry->setObjectName(QStringLiteral("syncRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    // Both Retry and New code call start(), which starts a fresh host and a new generation.
    connect(m_retry, &QPushButton::clicked, this, &TemplateSyncScreen::start);
    failed->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_failedBox);

    m_offerBox = new QWidget(columnWidget);
    m_offerBox->setObjectName(QStringLiteral("syncOffer"));
    auto* offer = new QVBoxLayout(m_offerBox);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(10);
    m_codePanel = new QWidget(m_offerBox);
    m_codePanel->setObjectName(QStringLiteral("syncCodePanel"));
    m_codePanel->setAttribute(Qt::WA_StyledBackground);
    auto* panel = new QVBoxLayout(m_codePanel);
    panel->setContentsMargins(12, 12, 12, 12);
    m_code = new QLabel(m_codePanel);
    m_code->setObjectName(QStringLiteral("syncCode"));
    m_code->setFixedSize(kCodeSide, kCodeSide);
    m_code->setAlignment(Qt::AlignCenter);
    panel->addWidget(m_code);
    offer->addWidget(m_codePanel, 0, Qt::AlignHCenter);
    m_keyBar = new SyncKeyBar(m_offerBox);
    m_keyBar->setObjectName(QStringLiteral("syncKeyBar"));
    offer->addWidget(m_keyBar, 0, Qt::AlignHCenter);
    m_address = new QLabel(m_offerBox);
    m_address->setObjectName(QStringLiteral("syncAddress"));
    m_address->setAlignment(Qt::AlignCenter);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An address and a time read left to right in every language.
    m_address->setLayoutDirection(Qt::LeftToRight);
    offer->addWidget(m_address);
    auto* timerRow = new QWidget(m_offerBox);
    // The timer row is also fixed left to right, so the icon and the "m:ss" text do not swap
    // places in right-to-left languages.
    timerRow->setLayoutDirection(Qt::LeftToRight);
    auto* timer = new QHBoxLayout(timerRow);
    timer->setContentsMargins(0, 0, 0, 0);
    timer->setSpacing(6);
    timer->addStretch(1);
    m_timerIcon = new QLabel(timerRow);
    timer->addWidget(m_timerIcon);
    m_timer = new QLabel(timerRow);
    m_timer->setObjectName(QStringLiteral("syncTimer"));
    timer->addWidget(m_timer);
    timer->addStretch(1);
    offer->addWidget(timerRow);
    m_newCode = new QPushButton(m_offerBox);
    m_newCode->setObjectName(QStringLiteral("syncNewCode"));
    m_newCode->setCursor(Qt::PointingHandCursor);
    connect(m_newCode, &QPushButton::clicked, this, &TemplateSyncScreen::start);
    offer->addWidget(m_newCode, 0, Qt::AlignHCenter);
    m_receivedLabel = new QLabel(m_offerBox);
    m_receivedLabel->setObjectName(QStringLiteral("syncReceived"));
    m_receivedLabel->setAlignment(Qt::AlignCenter);
    m_receivedLabel->setWordWrap(true);
    offer->addWidget(m_receivedLabel);
    column->addWidget(m_offerBox);

    m_noteBox = new QWidget(columnWidget);
    m_noteBox->setObjectName(QStringLiteral("syncNoteBox"));
    m_noteBox->setAttribute(Qt::WA_StyledBackground);
    auto* note = new QHBoxLayout(m_noteBox);
    note->setContentsMargins(14, 12, 14, 12);
    note->setSpacing(10);
    m_noteIcon = new QLabel(m_noteBox);
    note->addWidget(m_noteIcon, 0, Qt::AlignTop);
    m_note = new QLabel(m_noteBox);
    m_note->setObjectName(QStringLiteral("syncSessionNote"));
    m_note->setWordWrap(true);
    note->addWidget(m_note, 1);
    column->addSpacing(8);
    column->addWidget(m_noteBox);
    column->addStretch(1);

    m_scroll->setWidget(content);
    // The scroll area makes its widget paint the palette's window colour; the
    // page paints its own surface instead.
    content->setAutoFillBackground(false);

    // tickInterval is static and read again each time an offer is shown, so a test can change it
    // before start() runs.
    m_countdown.setInterval(tickInterval);
    connect(&m_countdown, &QTimer::timeout, this, &TemplateSyncScreen::tick);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is active only while focus is inside this screen, so it cannot close the page from
    // elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { leave(QVariant()); });

    // Theme and language of the window the screen lives in.
    new ProviderWatcher(this, [this] {
        applyStyle();
        refresh();
    });

    applyStyle();
    refresh();
}

// If leave() has not already stopped the host, the destructor stops it, so a page removed in
// another way does not leave the host running.
TemplateSyncScreen::~TemplateSyncScreen()
{
    m_countdown.stop();
    if (!m_closed) {
        m_closed = true;
        TemplateSyncService::stopHost();
    }
}

void TemplateSyncScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show starts the host. start() also sets m_started, so calling it before the
    // first show prevents a second start.
    if (!m_started) {
        m_started = true;
        start();
    }
}

QString TemplateSyncScreen::remainingText() const
{
    const int seconds = qMax(0, m_remaining);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Resets every state flag and clears the old offer before refreshing. The spinner therefore shows
// at once, and a stale code or countdown never shows for the new host.
void TemplateSyncScreen::start()
{
    if (m_closed)
        return;
    m_started = true;
    m_countdown.stop();
    m_starting = true;
    m_failed = false;
    m_hasReceived = false;
    m_receivedCount = 0;
    // Rounds the host lifetime up to whole seconds. For example, 180000 ms gives 180, and 179500
    // ms also gives 180.
    m_remaining = int(std::ceil(TemplateSyncService::hostLifetime.count() / 1000.0));
    m_sinceKey = 0;
    m_offer.reset();
    m_offerImage.clear();
    refresh();
    // The pre-increment gives this run a new generation, so any earlier startAsync or rotation
    // still in flight sees a mismatch and drops its result.
    startAsync(++m_generation);
}

QCoro::Task<> TemplateSyncScreen::startAsync(quint64 generation)
{
    // The callbacks and every check after an await go through this QPointer. A screen destroyed in
    // the meantime is then skipped instead of being touched.
    QPointer<TemplateSyncScreen> self(this);
    const auto onReceived = [self](int count, QString) {
        if (self)
            self->onReceived(count);
    };
    // The rotation callback carries this run's generation, so showRotated ignores rotations that
    // belong to a host from an earlier start.
    const auto onRotated = [self, generation](SyncOffer offer) {
        if (self)
            self->showRotated(std::move(offer), generation);
    };
    const std::optional<SyncOffer> offer = TemplateSyncService::startHost(m_acceptedDeviceCode, onReceived, onRotated);
    // The same guard as after the image await: the screen may be gone, closed or restarted by now.
    if (!self || m_closed || generation != m_generation)
        co_return;
    // No offer means the host could not start, so the failure box with the no-network text and the
    // retry button is shown.
    if (!offer) {
        m_starting = false;
        m_failed = true;
        refresh();
        co_return;
    }
    QByteArray image;
    // If image generation throws, the image stays empty. The offer is still shown with its address
    // and countdown.
    try {
        QCoro::Task<QByteArray> generating =
            QRGeneratorService::generateQRWithBackground(std::nullopt, offer->encode());
        image = co_await std::move(generating);
    } catch (const std::exception&) {
        image.clear();
    }
    if (!self || m_closed || generation != m_generation)
        co_return;
    m_offer = offer;
    m_offerImage = image;
    m_starting = false;
    // The interval is set again so that a tickInterval changed since construction takes effect.
    m_countdown.setInterval(tickInterval);
    m_countdown.start();
    refresh();
    Q_EMIT offerShown();
}

QCoro::Task<> TemplateSyncScreen::showRotated(SyncOffer offer, quint64 generation)
{
    // After a receipt, the rotation is ignored, so the received view stays as it is.
    if (m_closed || m_hasReceived || generation != m_generation)
        co_return;
    QPointer<TemplateSyncScreen> self(this);
    QByteArray image;
    try {
        QCoro::Task<QByteArray> generating = QRGeneratorService::generateQRWithBackground(std::nullopt, offer.encode());
        image = co_await std::move(generating);
    } catch (const std::exception&) {
        // Unlike startAsync, a failed rotation image keeps the previous offer and image on screen.
        co_return;
    }
    if (!self || m_closed || m_hasReceived || generation != m_generation)
        co_return;
    m_offer = offer;
    m_offerImage = image;
    // A new key restarts the key-age bar at full.
    m_sinceKey = 0;
    refresh();
    Q_EMIT offerShown();
}

void TemplateSyncScreen::onReceived(int count)
{
    if (m_closed)
        return;
    // The countdown stops so the New code button and the timer freeze once templates have arrived.
    m_countdown.stop();
    m_hasReceived = true;
    m_receivedCount = count;
    refresh();
    CustomSnackBar::showSuccess(this,
                                AppLocalizations::translateParams(QStringLiteral("syncReceived"), {{"n", count}}));
    QPointer<TemplateSyncScreen> self(this);
    // closeDelay leaves time for the snack bar to be seen. The QPointer and m_closed check cover
    // the user having left, or the screen having been destroyed, before the delay ends.
    QTimer::singleShot(closeDelay, this, [self, count] {
        if (self && !self->m_closed)
            self->leave(count);
    });
}

void TemplateSyncScreen::tick()
{
    // m_sinceKey counts 0 to 9 and wraps, independently of rotations, which reset it to 0.
    // m_remaining goes one below zero before the timer stops. Going from 1 to 0, the text reads
    // "0:00" and New code appears. The next tick makes it -1, which qMax in remainingText still
    // shows as "0:00", and that tick stops the timer.
    --m_remaining;
    m_sinceKey = (m_sinceKey + 1) % 10;
    if (m_remaining < 0)
        m_countdown.stop();
    refresh();
}

// Runs at most once. The countdown and host are stopped before the page is removed, and the result
// is either the received count or a null QVariant.
void TemplateSyncScreen::leave(const QVariant& result)
{
    if (m_closed)
        return;
    m_closed = true;
    m_countdown.stop();
    TemplateSyncService::stopHost();
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this, result);
}

void TemplateSyncScreen::refresh()
{
    // The spinner and the failure box exclude each other through m_starting. The offer box
    // additionally needs an offer and no failure.
    const bool offerShownNow = !m_starting && !m_failed && m_offer.has_value();
    m_spinner->setVisible(m_starting);
    m_failedBox->setVisible(!m_starting && m_failed);
    m_offerBox->setVisible(offerShownNow);
    if (offerShownNow) {
        QPixmap pixmap;
        // The image is scaled in device pixels and then tagged with the ratio, so it stays sharp
        // on high-DPI screens. At a ratio of 2, it is scaled to 480×480 and shown at 240×240.
        if (const std::optional<QImage> image = ImageCodec::tryDecode(m_offerImage)) {
            pixmap = QPixmap::fromImage(image->scaled(QSize(kCodeSide, kCodeSide) * devicePixelRatioF(),
                                                      Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(devicePixelRatioF());
        }
        m_code->setPixmap(pixmap);
        // The bar is full at 0 seconds since the key and shows 0.1 at 9 seconds.
        m_keyBar->setFraction(1.0 - m_sinceKey / 10.0);
        m_address->setText(m_offer->host + QLatin1Char(':') + QString::number(m_offer->port));
        m_timer->setText(remainingText());
        // New code appears only after the countdown reaches zero with nothing received.
        m_newCode->setVisible(m_remaining <= 0 && !m_hasReceived);
        m_receivedLabel->setVisible(m_hasReceived);
        m_receivedLabel->setText(
            AppLocalizations::translateParams(QStringLiteral("syncReceived"), {{"n", m_receivedCount}}));
    }
}

void TemplateSyncScreen::applyStyle()
{
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& scheme = theme.colorScheme;
    const qreal dpr = devicePixelRatioF();
    using ControlStyle::cssColor;

    m_bar->applyTheme(theme);
    m_title->setText(tr_("syncTitle"));
    m_title->setFont(ScreenContext::font(font(), 22, 700));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(scheme.onSurface)));

    const QString bodyCss = QStringLiteral("color: %1;").arg(cssColor(scheme.onSurfaceVariant));
    m_hint->setText(tr_("syncHostHint"));
    m_hint->setFont(ScreenContext::font(font(), 15));
    m_hint->setStyleSheet(bodyCss);

    // m_spinner is stored as a QWidget*, but the constructor always creates it as a SyncSpinner,
    // so the cast matches.
    static_cast<SyncSpinner*>(m_spinner)->setColor(scheme.primary);

    m_failedIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::wifiOff, scheme.error, 48, dpr));
    m_failedText->setText(tr_("syncNoNetwork"));
    m_failedText->setFont(ScreenContext::font(font(), 15, 500));
    m_failedText->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(scheme.error)));

    // On hover, the primary colour is darkened with a factor of 112, which divides its brightness
    // by 1.12.
    const QString buttonCss =
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                       " padding: 9px 20px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(cssColor(scheme.primary), cssColor(scheme.onPrimary), cssColor(scheme.primary.darker(112)));
    for (QPushButton* button : {m_retry, m_newCode}) {
        button->setStyleSheet(buttonCss);
        button->setFont(ScreenContext::font(font(), 14, 600));
        button->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::refresh, scheme.onPrimary, 18, dpr)));
        button->setIconSize(QSize(18, 18));
    }
    m_retry->setText(tr_("readyTemplatesRetry"));
    m_newCode->setText(tr_("syncNewCode"));

    // The panel background is fixed white in every theme; only its border follows the colour
    // scheme.
    m_codePanel->setStyleSheet(
        QStringLiteral("#syncCodePanel { background: #FFFFFF; border-radius: 16px; border: 1px solid %1; }")
            .arg(cssColor(scheme.outlineVariant)));
    m_keyBar->setColors(atOpacity(scheme.primary, 0.18), scheme.primary);
    m_address->setFont(ScreenContext::font(font(), 14, 500));
    m_address->setStyleSheet(bodyCss);
    m_timerIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::timer, scheme.onSurfaceVariant, 18, dpr));
    m_timer->setFont(ScreenContext::font(font(), 16, 600));
    m_timer->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(scheme.onSurface)));
    m_receivedLabel->setFont(ScreenContext::font(font(), 16, 700));
    m_receivedLabel->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(scheme.primary)));

    m_noteBox->setStyleSheet(QStringLiteral("#syncNoteBox { background: %1; border-radius: 12px; }")
                                 .arg(cssColor(atOpacity(scheme.primary, 0.08))));
    m_noteIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::infoOutline, scheme.primary, 20, dpr));
    m_note->setText(tr_("syncSessionNote"));
    m_note->setFont(ScreenContext::font(font(), 13));
    m_note->setStyleSheet(bodyCss);
    update();
}

void TemplateSyncScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ScreenContext::theme(this).colorScheme.surface);
}

void TemplateSyncScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // refresh() follows applyStyle() so that the QR pixmap and texts are rebuilt for the new
    // context's pixel ratio and language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LayoutDirectionChange
        || event->type() == QEvent::LanguageChange) {
        applyStyle();
        refresh();
    }
}
