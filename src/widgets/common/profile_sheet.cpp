/*
 * Builds the profile bottom sheet and its two private helper widgets. present finds the
 * OverlayHost above a widget, shows a new sheet at the bottom centre and starts loadStats.
 * loadStats reads the scan history and the locally created codes, then stores both counts and
 * calls restyle to fill the chips. Clicking a chip closes the sheet and pushes a route on the
 * window's navigator. The sheet is created without a parent and keeps the window it was built for,
 * and it takes every colour from that window's theme.
 */
#include "widgets/common/profile_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"

namespace {

// Every chip is this tall, and paintEvent lays out its icon, number and label bands inside these
// 96 pixels.
constexpr int kChipHeight = 96;
constexpr int kSheetPadding = 16;

// A statistic chip: the icon, the number in bold (a dash until known) and the
// label on one line, cut with an ellipsis; the whole chip is one tap target.
class StatChip : public QToolButton {
public:
    StatChip(const QString& objectName, QWidget* parent)
        : QToolButton(parent)
    {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kChipHeight);
    }
    void setValues(char32_t icon, const QString& number, const QString& label)
    {
        m_icon = icon;
        m_number = number;
        m_label = label;
        // The button's own text carries the number and the label even though paintEvent draws them
        // itself; the accessible name joins the two with a space.
        setText(number + QLatin1Char('\n') + label);
        setToolTip(label);
        setAccessibleName(number + QLatin1Char(' ') + label);
        update();
    }
    QSize sizeHint() const override { return {160, kChipHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
        // Insetting by half a pixel puts the 1-pixel outline on pixel centres, so it is not cut at
        // the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Hover or focus switches the fill to a faint primary tint; the enter and leave handlers
        // repaint so the tint follows the mouse.
        p.setBrush(underMouse() || hasFocus() ? atOpacity(cs.primary, 0.08) : atOpacity(cs.surfaceContainerHighest, 0.5));
        p.setPen(QPen(atOpacity(cs.outline, hasFocus() ? 0.6 : 0.2), 1));
        p.drawRoundedRect(box, 14, 14);
        // Vertical bands: the icon spans 12 to 38, the number 40 to 68 and the label 68 to 88, all
        // within the 96-pixel height.
        MaterialIcon::paint(p, QRectF(0, 12, width(), 26), m_icon, cs.primary, 26);
        const QFont numberFont = ScreenContext::font(font(), 20, 700);
        p.setFont(numberFont);
        p.setPen(cs.onSurface);
        p.drawText(QRectF(0, 40, width(), 28), Qt::AlignCenter, m_number);
        const QFont labelFont = ScreenContext::font(font(), 12, 400);
        p.setFont(labelFont);
        p.setPen(cs.onSurfaceVariant);
        const QFontMetricsF fm(labelFont);
        // The label keeps a 6-pixel margin on each side and is elided on the right to the
        // remaining width, so a 160-wide chip gives it 148 pixels.
        p.drawText(QRectF(6, 68, width() - 12, 20), Qt::AlignCenter,
                   fm.elidedText(m_label, Qt::ElideRight, width() - 12));
    }
    void enterEvent(QEnterEvent* event) override
    {
        QToolButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QToolButton::leaveEvent(event);
        update();
    }

private:
    char32_t m_icon = 0;
    QString m_number;
    QString m_label;
};

// The header band: a soft wash of the primary and secondary colours behind
// the app's icon and the system's name.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
        QPainterPath band;
        band.addRoundedRect(QRectF(rect()), 16, 16);
        // The gradient runs diagonally from top-left to bottom-right, fading from primary at 16%
        // opacity to secondary at 10%.
        QLinearGradient wash(QPointF(0, 0), QPointF(width(), height()));
        wash.setColorAt(0, atOpacity(cs.primary, 0.16));
        wash.setColorAt(1, atOpacity(cs.secondary, 0.10));
        p.fillPath(band, wash);
    }
};

} // namespace

// The sheet has no parent; m_window is the window it belongs to, and theme lookups go through that
// window rather than through the sheet.
ProfileSheet::ProfileSheet(QWidget* window)
    : QWidget(nullptr)
    , m_window(window)
{
    setObjectName(QStringLiteral("profileSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetPadding, 10, kSheetPadding, kSheetPadding);
    column->setSpacing(12);
    auto* handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(40, 4);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* band = new HeaderBand(this);
    band->setObjectName(QStringLiteral("profileHeader"));
    auto* header = new QHBoxLayout(band);
    header->setContentsMargins(12, 10, 14, 10);
    m_icon = new QLabel(band);
    m_icon->setObjectName(QStringLiteral("profileAppIcon"));
    m_icon->setFixedSize(40, 40);
    // The app icon is loaded from the resources; if it cannot be loaded, the label stays empty.
    QPixmap icon(QStringLiteral(":/icons/icon.png"));
    if (!icon.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // The pixmap is 40 logical pixels times the device pixel ratio in physical pixels, so the
        // icon stays sharp on dense screens; the clip path rounds its corners with radius 10.
        QPixmap rounded(QSize(40, 40) * dpr);
        rounded.setDevicePixelRatio(dpr);
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 40, 40), 10, 10);
        p.setClipPath(clip);
        p.drawPixmap(QRectF(0, 0, 40, 40), icon, icon.rect());
        p.end();
        m_icon->setPixmap(rounded);
    }
    m_platform = new QLabel(platformLabel(), band);
    m_platform->setObjectName(QStringLiteral("profilePlatform"));
    header->addWidget(m_icon);
    header->addStretch(1);
    header->addWidget(m_platform);
    column->addWidget(band);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(12);
    m_scannedChip = new StatChip(QStringLiteral("statScannedChip"), this);
    m_createdChip = new StatChip(QStringLiteral("statCreatedChip"), this);
    // The scanned chip opens the records list and the created chip opens my codes; both go through
    // open, which closes the sheet first.
    connect(m_scannedChip, &QToolButton::clicked, this, [this] { open(PageRoutes::records); });
    connect(m_createdChip, &QToolButton::clicked, this, [this] { open(PageRoutes::myCodes); });
    chips->addWidget(m_scannedChip, 1);
    chips->addWidget(m_createdChip, 1);
    column->addLayout(chips);
    // This runs before any count has been read, so both chips start with a dash.
    restyle();
}

QString ProfileSheet::platformLabel()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#else
    return QStringLiteral("Linux");
#endif
}

QCoro::Task<> ProfileSheet::present(QWidget* context)
{
    // Without a context, or without an OverlayHost above it, nothing is shown and the task
    // completes at once.
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return;
    auto* sheet = new ProfileSheet(host->window());
    OverlayHost::Options o;
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    o.margins = QMargins(0, 0, 0, 0);
    QCoro::Task<QVariant> shown = host->show(sheet, o);
    // Counting starts after showing has begun, and its task is not awaited here; present completes
    // when the host's show task does.
    sheet->loadStats();
    co_await std::move(shown);
}

QCoro::Task<> ProfileSheet::loadStats()
{
    // The QPointer tells whether the sheet was destroyed during either await; if it was, the
    // counts are dropped and no member is touched.
    QPointer<ProfileSheet> self(this);
    QCoro::Task<QList<QRRecordGroup>> reading = QRHistoryService::instance().getAllGroups();
    const QList<QRRecordGroup> groups = co_await std::move(reading);
    int scanned = 0;
    // Scans are summed over all groups: groups holding 3 and 2 scans give 5.
    for (const QRRecordGroup& g : groups)
        scanned += int(g.scans.size());
    QCoro::Task<> loading = LocalQRService::instance().load();
    co_await std::move(loading);
    // The created count is read only after load completes, as the size of the service's full list.
    const int created = int(LocalQRService::instance().all().size());
    if (!self)
        co_return;
    m_scanned = scanned;
    m_created = created;
    // m_loaded and statsReady mark that both counts are now set; restyle then replaces the dashes
    // with numbers.
    m_loaded = true;
    restyle();
    Q_EMIT statsReady();
}

void ProfileSheet::open(const QString& route)
{
    // The sheet closes first; the list opens from the window's navigator.
    AppContext* context = AppContext::of(m_window);
    // The navigator is looked up from the window's AppContext before the sheet closes and is held
    // in a QPointer, so a navigator that is gone by then is skipped; without a context, nothing is
    // pushed.
    QPointer<Navigator> nav = context ? context->navigator() : nullptr;
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
    if (nav)
        nav->pushRoute(route);
}

void ProfileSheet::restyle()
{
    // Colours come from m_window's theme, because the sheet itself was created without a parent.
    const ThemeData& theme = ScreenContext::theme(m_window);
    const ColorScheme& cs = theme.colorScheme;
    findChild<QWidget*>(QStringLiteral("dragHandle"))
        ->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;").arg(atOpacity(cs.outline, 0.4).name(QColor::HexArgb)));
    m_platform->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(cs.onSurface.name()));
    const QString dash = QStringLiteral("—");
    // A count that has not been read shows as the dash; a count that has, including 0, shows as
    // its number.
    auto number = [&](const std::optional<int>& value) { return value ? QString::number(*value) : dash; };
    // Both chips were constructed as StatChip, so the cast matches their real type.
    static_cast<StatChip*>(m_scannedChip)->setValues(MaterialIcon::qrCodeScanner, number(m_scanned), loc("statScanned"));
    static_cast<StatChip*>(m_createdChip)->setValues(MaterialIcon::qrCode, number(m_created), loc("statCreated"));
}

QSize ProfileSheet::sizeHint() const
{
    const QWidget* w = m_window ? m_window : window();
    // Width is the window's width capped at 520: a 400-wide window gives 400 and an 800-wide one
    // gives 520. When m_window is null, the sheet's own top-level window is used. Height is the
    // layout's hint.
    return {std::min(w->width(), 520), layout()->sizeHint().height()};
}

void ProfileSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    QPainterPath card;
    // The rounded card extends 24 pixels below the widget, so its bottom corners fall outside and
    // only the top corners show rounded, as for a sheet rising from the bottom edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
    p.fillPath(card, cs.surface);
}
