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

constexpr int kHeaderHeight = 86;
constexpr int kChipHeight = 96;
constexpr int kSheetPadding = 16;

QToolButton* makeChip(const QString& objectName, QWidget* parent)
{
    auto* chip = new QToolButton(parent);
    chip->setObjectName(objectName);
    chip->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setIconSize(QSize(26, 26));
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chip->setFixedHeight(kChipHeight);
    return chip;
}

} // namespace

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
    auto* header = new QHBoxLayout();
    header->setContentsMargins(8, 8, 8, 8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("profileAppIcon"));
    m_icon->setFixedSize(40, 40);
    QPixmap icon(QStringLiteral(":/icons/icon.png"));
    if (!icon.isNull()) {
        const qreal dpr = devicePixelRatioF();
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
    m_platform = new QLabel(platformLabel(), this);
    m_platform->setObjectName(QStringLiteral("profilePlatform"));
    header->addWidget(m_icon);
    header->addStretch(1);
    header->addWidget(m_platform);
    column->addLayout(header);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(12);
    m_scannedChip = makeChip(QStringLiteral("statScannedChip"), this);
    m_createdChip = makeChip(QStringLiteral("statCreatedChip"), this);
    connect(m_scannedChip, &QToolButton::clicked, this, [this] { open(PageRoutes::records); });
    connect(m_createdChip, &QToolButton::clicked, this, [this] { open(PageRoutes::myCodes); });
    chips->addWidget(m_scannedChip, 1);
    chips->addWidget(m_createdChip, 1);
    column->addLayout(chips);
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
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return;
    auto* sheet = new ProfileSheet(host->window());
    OverlayHost::Options o;
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    o.margins = QMargins(0, 0, 0, 0);
    QCoro::Task<QVariant> shown = host->show(sheet, o);
    sheet->loadStats();
    co_await std::move(shown);
}

QCoro::Task<> ProfileSheet::loadStats()
{
    QPointer<ProfileSheet> self(this);
    QCoro::Task<QList<QRRecordGroup>> reading = QRHistoryService::instance().getAllGroups();
    const QList<QRRecordGroup> groups = co_await std::move(reading);
    int scanned = 0;
    for (const QRRecordGroup& g : groups)
        scanned += int(g.scans.size());
    QCoro::Task<> loading = LocalQRService::instance().load();
    co_await std::move(loading);
    const int created = int(LocalQRService::instance().all().size());
    if (!self)
        co_return;
    m_scanned = scanned;
    m_created = created;
    m_loaded = true;
    restyle();
    Q_EMIT statsReady();
}

void ProfileSheet::open(const QString& route)
{
    // The sheet closes first; the list opens from the window's navigator.
    AppContext* context = AppContext::of(m_window);
    QPointer<Navigator> nav = context ? context->navigator() : nullptr;
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
    if (nav)
        nav->pushRoute(route);
}

void ProfileSheet::restyle()
{
    const ThemeData& theme = ScreenContext::theme(m_window);
    const ColorScheme& cs = theme.colorScheme;
    findChild<QWidget*>(QStringLiteral("dragHandle"))
        ->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;").arg(atOpacity(cs.outline, 0.4).name(QColor::HexArgb)));
    m_platform->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(cs.onSurface.name()));
    const QString dash = QStringLiteral("—");
    const QString chipStyle =
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                       " padding: 8px; font-size: 12px; }"
                       " QToolButton:hover { background: %4; }")
            .arg(atOpacity(cs.surfaceContainerHighest, 0.5).name(QColor::HexArgb), cs.onSurface.name(),
                 atOpacity(cs.outline, 0.2).name(QColor::HexArgb), atOpacity(cs.primary, 0.08).name(QColor::HexArgb));
    auto fill = [&](QToolButton* chip, char32_t icon, const std::optional<int>& value, const char* labelKey) {
        chip->setIcon(MaterialIcon::icon(icon, cs.primary, 26));
        const QString number = value ? QString::number(*value) : dash;
        const QString label = loc(labelKey);
        const QFontMetrics fm(chip->font());
        const int room = std::max(40, (m_window ? m_window->width() / 2 : 200) - 60);
        chip->setText(number + QLatin1Char('\n') + fm.elidedText(label, Qt::ElideRight, room));
        chip->setToolTip(label);
        chip->setAccessibleName(number + QLatin1Char(' ') + label);
        chip->setStyleSheet(chipStyle);
    };
    fill(m_scannedChip, MaterialIcon::qrCodeScanner, m_scanned, "statScanned");
    fill(m_createdChip, MaterialIcon::qrCode, m_created, "statCreated");
}

QSize ProfileSheet::sizeHint() const
{
    const QWidget* w = m_window ? m_window : window();
    return {std::min(w->width(), 520), 10 + 4 + 12 + kHeaderHeight - 30 + 12 + kChipHeight + kSheetPadding + 20};
}

void ProfileSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
    p.fillPath(card, cs.surface);
    // The header band: a soft wash of the primary and secondary colours.
    QPainterPath band;
    band.addRoundedRect(QRectF(kSheetPadding, 22, width() - 2 * kSheetPadding, 56), 16, 16);
    QLinearGradient wash(QPointF(0, 0), QPointF(width(), 0));
    wash.setColorAt(0, atOpacity(cs.primary, 0.14));
    wash.setColorAt(1, atOpacity(cs.secondary, 0.10));
    p.fillPath(band, wash);
}
