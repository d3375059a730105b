/*
 * Builds and runs the house-ads strip. Each rebuild reads the ad list from the ads service and
 * keeps the ads visible in the current language. It then replaces the row of AdItem widgets and
 * animates the strip's height to the full band or to zero. The band stays at its full height
 * inside the strip, so the height animation clips it from below instead of laying it out again. A
 * process-wide suppression counter, raised and lowered by BottomSheetAdBarObserver as bottom
 * sheets open and close, forces the height to zero while it is above zero, and its change signal
 * triggers a rebuild in each strip.
 */
#include "widgets/common/admin_ads_bar.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "core/http_client.h"
#include "core/material_icon.h"
#include "services/backend/admin_ads_service.h"
#include "services/files/network_image_loader.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"

namespace {

// Holds the hook set by setUrlOpenerForTesting; while it is empty, open() hands addresses to
// QDesktopServices instead.
std::function<void(const QUrl&)>& urlOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// Compares without regard to case, so "HTTPS" passes as well as "https".
bool isWebScheme(const QString& scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// One house ad: a 30 x 30 picture above an optional one-line caption. An ad
// without a picture, or whose picture does not load, shows the campaign mark
// in its place. Its "iconState" property tells which ("none", "loading",
// "loaded", "failed").
class AdItem : public QWidget {
public:
    // Picture, caption and link are resolved for the given language once, here, so a later
    // language or theme change only shows in a newly made item, which rebuild() provides.
    AdItem(const AdminAd& ad, const QString& lang, const ThemeData& theme, std::function<void(const QString&)> onOpen,
           QWidget* parent)
        : QWidget(parent)
        , m_icon(ad.iconFor(lang))
        , m_caption(ad.textFor(lang))
        , m_link(ad.linkFor(lang))
        , m_primary(theme.colorScheme.primary)
        , m_onSurface(theme.colorScheme.onSurface)
        , m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("adminAdItem"));
        // The item is 8 pixels shorter than the band to match the row layout's 4-pixel top and
        // bottom margins: 62 - 8 = 54.
        setFixedSize(AdminAdsBar::kItemWidth, AdminAdsBar::kBandHeight - 8);
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_caption);
        // Only loadIcon() moves the state on, so an ad without an icon keeps "none".
        setProperty("iconState", QStringLiteral("none"));
        if (!m_icon.isEmpty())
            loadIcon();
    }

    QString link() const { return m_link; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int side = AdminAdsBar::kPictureSize;
        const bool hasCaption = !m_caption.isEmpty();
        // With a caption the picture sits 6 pixels from the top to leave room for the text;
        // without one it is centred, e.g. (54 - 30) / 2 = 12.
        const double top = hasCaption ? 6 : (height() - side) / 2.0;
        const QRectF picture((width() - side) / 2.0, top, side, side);
        // Three cases: no icon or a failed load draws the campaign mark, a loaded image is drawn
        // clipped, and while loading the square stays empty.
        if (m_icon.isEmpty() || m_failed) {
            MaterialIcon::paint(p, picture, MaterialIcon::campaign, m_primary, side - 4);
        } else if (!m_image.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(picture, 6, 6);
            p.save();
            p.setClipPath(clip);
            // Scales the image to cover the whole square and centres it, so the rounded clip cuts
            // off the overflow; e.g. a 60 x 40 image becomes 45 x 30, with 7.5 pixels hidden on
            // each side.
            const QSizeF target = QSizeF(m_image.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(picture.center().x() - target.width() / 2, picture.center().y() - target.height() / 2,
                               target.width(), target.height()),
                        m_image);
            p.restore();
        }
        if (hasCaption) {
            QFont f = ScreenContext::font(font(), 9.5, 700);
            p.setFont(f);
            p.setPen(m_onSurface);
            const QRectF line(0, picture.bottom() + 4, width(), QFontMetricsF(f).height());
            // Long captions end in an ellipsis at the item's 52-pixel width, keeping them on one
            // line; the full text stays in the tooltip.
            const QString shown = QFontMetricsF(f).elidedText(m_caption, Qt::ElideRight, width());
            p.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The link opens only when the release is still inside the item, so pressing and dragging
        // off cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen(m_link);
    }

private:
    void loadIcon()
    {
        NetworkImageLoader& loader = NetworkImageLoader::instance();
        // Three outcomes: a cached image is used at once, a known failure goes straight to the
        // campaign mark, and otherwise the item waits for the loader's signal.
        m_image = loader.cached(m_icon);
        if (!m_image.isNull()) {
            setProperty("iconState", QStringLiteral("loaded"));
            return;
        }
        if (loader.hasFailed(m_icon)) {
            setFailed(true);
            return;
        }
        setProperty("iconState", QStringLiteral("loading"));
        // The loader signals for each URL it finishes, so the lambda filters on this item's icon;
        // the item is the connection's context, so the connection ends when rebuild() deletes the
        // item.
        connect(&loader, &NetworkImageLoader::imageReady, this, [this](const QString& url, bool ok) {
            if (url != m_icon)
                return;
            m_image = NetworkImageLoader::instance().cached(url);
            // A success signal with no cached image still counts as failed, so the mark is shown
            // rather than an empty square.
            setFailed(!ok || m_image.isNull());
            update();
        });
        // The request comes after the connect, so a signal emitted during request() still reaches
        // the item.
        loader.request(m_icon);
    }
    void setFailed(bool failed)
    {
        m_failed = failed;
        setProperty("iconState", failed ? QStringLiteral("failed") : QStringLiteral("loaded"));
    }

    QString m_icon;
    QString m_caption;
    QString m_link;
    QColor m_primary;
    QColor m_onSurface;
    std::function<void(const QString&)> m_onOpen;
    QImage m_image;
    bool m_failed = false;
};

// Turns the vertical wheel into sideways scrolling of the strip.
class SidewaysWheel : public QObject {
public:
    // Parented to the scroll area, so the filter is destroyed along with it.
    explicit SidewaysWheel(QScrollArea* area)
        : QObject(area)
        , m_area(area)
    {
        // Filters the viewport, which receives the wheel events over the row.
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint delta = wheel->angleDelta();
            // Uses the horizontal delta when there is one, otherwise the vertical one, and moves
            // by half of it; e.g. a downward notch of -120 raises the bar's value by 60, scrolling
            // right.
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            QScrollBar* bar = m_area->horizontalScrollBar();
            bar->setValue(bar->value() - step / 2);
            // Consumed here, so the scroll area's own wheel handling never sees the event.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* m_area;
};

} // namespace

// ---- The strip ---------------------------------------------------------------

AdminAdsBar::AdminAdsBar(QWidget* parent)
    : QWidget(parent)
    , m_band(new QWidget(this))
    , m_scroll(new QScrollArea(m_band))
    , m_row(new QWidget())
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("AdminAdsBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Starts with no height; the rebuild() at the end of the constructor sets the real one,
    // directly when the strip is not yet visible.
    setFixedHeight(0);

    m_band->setObjectName(QStringLiteral("adminAdsBand"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is sized to the viewport, so its stretches centre the items when they fit; when they
    // do not, the row's minimum width exceeds the viewport and it can be scrolled.
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_rowLayout->setContentsMargins(8, 4, 8, 4);
    m_rowLayout->setSpacing(6);
    // Both scroll bars are hidden, so this wheel filter is how the user scrolls the row.
    new SidewaysWheel(m_scroll);

    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step sets a new fixed height, so the enclosing layout follows the strip frame
    // by frame.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });

    // A change of suppression count, of the ad list or anything the watcher reports rebuilds all
    // items from scratch.
    connect(&suppress(), &ValueNotifierBase::changed, this, &AdminAdsBar::rebuild);
    connect(&AdminAdsService::instance().ads(), &ValueNotifierBase::changed, this, &AdminAdsBar::rebuild);
    m_watcher = new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

// Reports the current height, including mid-animation values, so the layout reserves only what is
// shown.
QSize AdminAdsBar::sizeHint() const { return QSize(0, height()); }

QString AdminAdsBar::languageCode() const { return ScreenContext::language(this); }

ValueNotifier<int>& AdminAdsBar::suppress()
{
    // Allocated once and never deleted, so it stays valid for the whole process, including
    // destructors such as the observer's.
    static ValueNotifier<int>* counter = new ValueNotifier<int>(0);
    return *counter;
}

void AdminAdsBar::pushSuppress() { suppress().setValue(suppress().value() + 1); }

void AdminAdsBar::popSuppress()
{
    // Keeps the count from going below zero when pops outnumber pushes.
    if (suppress().value() > 0)
        suppress().setValue(suppress().value() - 1);
}

void AdminAdsBar::rebuild()
{
    const QString lang = languageCode();
    const ThemeData& theme = ScreenContext::theme(this);
    // m_visible keeps the service's list order and only the ads AdminAd::visibleFor accepts for
    // this language.
    m_visible.clear();
    for (const AdminAd& ad : AdminAdsService::instance().ads().value())
        if (ad.visibleFor(lang))
            m_visible.append(ad);

    // Empties the layout, deleting each item's widget; stretch items have no widget, and deleting
    // null does nothing.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Stretches on both sides centre the items when the row is wider than they need.
    m_rowLayout->addStretch(1);
    for (const AdminAd& ad : std::as_const(m_visible))
        m_rowLayout->addWidget(new AdItem(ad, lang, theme, &AdminAdsBar::open, m_row));
    m_rowLayout->addStretch(1);

    QPalette pal = m_band->palette();
    pal.setColor(QPalette::Window, theme.colorScheme.surface);
    m_band->setPalette(pal);
    update();

    // Hidden at any count of 1 or more or when no ad is visible; otherwise the target is 62 + 2 ×
    // 3 = 68 pixels.
    const bool hidden = suppress().value() >= 1 || m_visible.isEmpty();
    animateTo(hidden ? 0 : kBandHeight + 2 * kBandMargin);
}

void AdminAdsBar::animateTo(int target)
{
    // Ignores a request for the current target while it is being reached or once it has been
    // reached, so repeated rebuilds do not restart a running animation.
    if (target == m_target && (m_animation->state() == QAbstractAnimation::Running || height() == target))
        return;
    m_target = target;
    m_animation->stop();
    // A strip that is not visible, or is already at the target, jumps straight there without
    // animating.
    if (!isVisible() || height() == target) {
        setFixedHeight(target);
        return;
    }
    // Starts from the current height, so reversing mid-animation continues from where the strip
    // is.
    m_animation->setStartValue(height());
    m_animation->setEndValue(target);
    m_animation->start();
}

void AdminAdsBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs on every resize, including each animation step.
    layoutBand();
}

void AdminAdsBar::layoutBand()
{
    // The band keeps its full height and is anchored at the top: a shrinking
    // strip cuts it off from below.
    const int full = kBandHeight + 2 * kBandMargin;
    m_band->setGeometry(0, 0, width(), full);
    // The scroll area sits inside the band's 3-pixel margins above and below.
    m_scroll->setGeometry(0, kBandMargin, width(), kBandHeight);
}

void AdminAdsBar::paintEvent(QPaintEvent*)
{
    // At zero height nothing is visible, so painting is skipped.
    if (height() <= 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), ScreenContext::theme(this).colorScheme.surface);
}

bool AdminAdsBar::isFetchableIcon(const QString& link) { return NetworkImageLoader::isFetchable(link); }

std::optional<QUrl> AdminAdsBar::addressFor(const QString& link)
{
    QString text = link.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Mail and phone addresses have no host, so they only need a path, e.g. "tel:" alone gives
    // none.
    const bool mailOrPhone = text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive);
    if (mailOrPhone) {
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || url.path().isEmpty())
            return std::nullopt;
        return url;
    }
    static const QRegularExpression hasScheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.\\-]*://"));
    if (!hasScheme.match(text).hasMatch())
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::TolerantMode);
    // Only web addresses leave the program: a house ad cannot open local files or other handlers.
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void AdminAdsBar::open(const QString& link)
{
    const std::optional<QUrl> url = addressFor(link);
    if (!url)
        return;
    // When the hook is set, it replaces the desktop hand-off entirely.
    if (urlOpener())
        urlOpener()(*url);
    else
        QDesktopServices::openUrl(*url);
}

void AdminAdsBar::setUrlOpenerForTesting(std::function<void(const QUrl&)> opener) { urlOpener() = std::move(opener); }

// ---- Bottom-sheet observer ---------------------------------------------------

namespace {
const char* kBottomSheetProperty = "_lumora_bottom_sheet";
}

BottomSheetAdBarObserver::BottomSheetAdBarObserver(QObject* parent)
    : QObject(parent)
{
}

BottomSheetAdBarObserver::~BottomSheetAdBarObserver()
{
    // Sheets still open when the observer goes (the window closing) release the strip.
    for (qsizetype i = 0; i < m_sheets.size(); ++i)
        AdminAdsBar::popSuppress();
}

void BottomSheetAdBarObserver::observe(RouteObserver* routes)
{
    connect(routes, &RouteObserver::didPush, this,
            [this](QWidget* page, QWidget*) { didPush(page, isMarkedBottomSheet(page)); });
    connect(routes, &RouteObserver::didPop, this, [this](QWidget* page, QWidget*) { didPop(page); });
}

void BottomSheetAdBarObserver::observe(OverlayHost* overlays)
{
    connect(overlays, &OverlayHost::overlayShown, this, [this](QWidget* content, const OverlayHost::Options& options) {
        // An overlay counts when its options have the bottom-sheet shape or its content was
        // marked.
        didPush(content, isBottomSheet(options) || isMarkedBottomSheet(content));
    });
    connect(overlays, &OverlayHost::overlayClosed, this,
            [this](QWidget* content, const QVariant&) { didPop(content); });
}

bool BottomSheetAdBarObserver::isBottomSheet(const OverlayHost::Options& options)
{
    // All three are needed, so a centred dialog with a barrier does not count.
    return options.barrier && options.fullWidth && (options.alignment & Qt::AlignBottom);
}

void BottomSheetAdBarObserver::markBottomSheet(QWidget* page) { page->setProperty(kBottomSheetProperty, true); }

bool BottomSheetAdBarObserver::isMarkedBottomSheet(const QWidget* page)
{
    // A null page, or one without the property, is not a sheet.
    return page && page->property(kBottomSheetProperty).toBool();
}

void BottomSheetAdBarObserver::didPush(QWidget* route, bool isBottomSheet)
{
    // The set keeps each sheet counted once, so a repeated push does not raise the count twice and
    // one pop balances it.
    if (!isBottomSheet || !route || m_sheets.contains(route))
        return;
    m_sheets.insert(route);
    AdminAdsBar::pushSuppress();
}

void BottomSheetAdBarObserver::didPop(QWidget* route)
{
    // Only routes counted at push lower the count; pops of ordinary pages or unknown routes leave
    // it alone.
    if (m_sheets.remove(route))
        AdminAdsBar::popSuppress();
}
