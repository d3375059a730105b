/*
 * Paints a tappable panel with a soft shadow and a rounded content area that shows either a
 * placeholder (an icon, a title and a subtitle) or the picked image scaled to fit. It also
 * positions two child widgets over that content area: the scan sweep and the no-background chip.
 * setImageBytes decodes a preview on a worker thread and stamps each decode with a generation
 * number, so only the latest result lands in m_image and emits previewDecoded. The panel's height
 * is kept at 40% of its window's height through an event filter that showEvent installs on the
 * window and that changeEvent drops on a parent change. A tap runs the owner's callback only when
 * a left press and its release both fall inside the panel while no processing is under way.
 */
#include "widgets/reader/picker_area.h"
#include "widgets/common/icon_text_button.h"

#include <QBuffer>
#include <QEvent>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/read/qr_decoder_service.h"
#include "qr/render/render_util.h"
#include "ui/screen_context.h"
#include "widgets/reader/scan_sweep.h"

namespace {
// Room around the panel for its soft shadow.
constexpr qreal kShadow = 8;
// kPanelRadius rounds the outer panel and kContentRadius rounds the content area two pixels inside
// it. The sweep is built with kContentRadius so its corners match the clip that paintEvent uses.
constexpr qreal kPanelRadius = 20;
constexpr qreal kContentRadius = 18;
} // namespace

PickerArea::PickerArea(PickerAreaMode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
{
    // Both children start hidden. The sweep appears only through setProcessing, and the chip only
    // once setOnNoBackground gives it an action.
    setObjectName(QStringLiteral("PickerArea"));
    // The vertical policy is fixed because the height comes only from updateHeight, never from a
    // parent layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_sweep = new ScanSweep(kContentRadius, this);
    m_sweep->setObjectName(QStringLiteral("pickerSweep"));
    m_sweep->hide();
    m_noBackground = new IconTextButton(this);
    m_noBackground->setObjectName(QStringLiteral("noBackgroundButton"));
    m_noBackground->setCursor(Qt::PointingHandCursor);
    m_noBackground->hide();
    // The lambda reads m_onNoBackgroundAction at click time, so a later setOnNoBackground replaces
    // the action without reconnecting. An empty function makes the click do nothing.
    connect(m_noBackground, &QPushButton::clicked, this, [this] {
        if (m_onNoBackgroundAction)
            m_onNoBackgroundAction();
    });
    // Sets an initial height before the first show: from the window if one already holds this
    // widget, otherwise from the 600 px fallback, which gives 240.
    updateHeight();
}

void PickerArea::setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

QImage PickerArea::decodePreview(const QByteArray& bytes)
{
    // The buffer wraps the bytes only for this call, and the reader finishes with it before
    // returning.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A header the reader cannot size gives a null image at once, without attempting a full
    // decode.
    if (!size.isValid())
        return QImage();
    // Decoded straight at the preview size, so a huge photo is never held whole.
    if (std::max(size.width(), size.height()) > kMaxPreviewSide)
        reader.setScaledSize(size.scaled(kMaxPreviewSide, kMaxPreviewSide, Qt::KeepAspectRatio));
    // For example, a 6000×4000 photo is read at about 2048×1365, while a 1200×800 image is read at
    // its own size.
    return reader.read();
}

void PickerArea::setImageBytes(const std::optional<QByteArray>& bytes)
{
    // Clearing also bumps the generation, so a decode still running for the previous bytes is
    // discarded when it finishes and cannot bring the old image back.
    if (!bytes || bytes->isEmpty()) {
        ++m_decodeGeneration;
        m_bytes.clear();
        m_image = QImage();
        m_hasImage = false;
        update();
        return;
    }
    // The same bytes while an image is held or still decoding start no new decode. isSharedWith is
    // the cheap test, tried before comparing contents.
    if (m_hasImage && (bytes->isSharedWith(m_bytes) || *bytes == m_bytes))
        return;
    m_bytes = *bytes;
    m_hasImage = true;
    // The old preview is dropped at once, so the placeholder shows until the decode finishes,
    // while hasImage already reports true.
    m_image = QImage();
    // Each call takes its own generation. For example, setting A and then B gives generations 1
    // and 2; if A's decode finishes last, its 1 no longer matches 2 and it is dropped.
    const quint64 generation = ++m_decodeGeneration;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        // The watcher deletes itself whether or not its result is used, so superseded decodes
        // leave no watchers behind.
        watcher->deleteLater();
        if (generation != m_decodeGeneration)
            return;
        m_image = watcher->result();
        // Bytes that decode to nothing clear m_hasImage and leave the placeholder, yet
        // previewDecoded is still emitted.
        m_hasImage = !m_image.isNull();
        update();
        Q_EMIT previewDecoded();
    });
    // A code saved without a background shows on a light plate, as the lists
    // show it: on the dark theme's panel its dark modules would vanish.
    const bool plate = m_mode == PickerAreaMode::qr;
    // The worker lambda captures its own copy of the bytes and the mode flag rather than this, so
    // the worker thread reads no widget state.
    watcher->setFuture(QtConcurrent::run([bytes = m_bytes, plate] {
        const QImage image = decodePreview(bytes);
        return plate ? render_util::onLightPlate(image) : image;
    }));
    update();
}

void PickerArea::setProcessing(bool processing)
{
    // Repeating the current value returns early, so the cursor and the children are not touched
    // again.
    if (m_processing == processing)
        return;
    m_processing = processing;
    // The cursor drops the pointing hand while busy, because taps are ignored then.
    setCursor(processing ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (m_sweep) {
        m_sweep->setVisible(processing);
        if (processing)
            m_sweep->raise();
        // The chip is raised after the sweep so it stays above the sweep while processing.
        m_noBackground->raise();
    }
    update();
}

void PickerArea::setTitleKey(const std::optional<QString>& key)
{
    m_titleKey = key;
    update();
}

void PickerArea::setOnNoBackground(std::function<void()> onNoBackground)
{
    m_onNoBackgroundAction = std::move(onNoBackground);
    // The chip's colours come from the theme at the time of this call; nothing else in this widget
    // restyles the chip.
    const ThemeData theme = ScreenContext::theme(this);
    const QColor primary = theme.colorScheme.primary;
    m_noBackground->setText(AppLocalizations::translate(QStringLiteral("noBackground")));
    m_noBackground->setIcon(
        MaterialIcon::icon(MaterialIcon::formatColorText, primary, 16, MaterialIcon::WhenDisabled::faded));
    m_noBackground->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 6px 12px; font-weight: 600; }")
            .arg(atOpacity(theme.colorScheme.surface, 0.95).name(QColor::HexArgb), primary.name(QColor::HexRgb),
                 atOpacity(primary, 0.35).name(QColor::HexArgb)));
    // An empty function hides the chip. Visibility is set before placeChildren because
    // placeChildren positions the chip only when it is not hidden.
    m_noBackground->setVisible(bool(m_onNoBackgroundAction));
    m_noBackground->adjustSize();
    placeChildren();
}

QString PickerArea::placeholderTitle() const
{
    // The qr mode's usual title also offers the camera; where there is no camera
    // scanner (this desktop build) the same words without it.
    const QString qrTitle = QRDecoderService::supportsCameraScanner() ? QStringLiteral("qrReaderFromGallery")
                                                                      : QStringLiteral("fromGallery");
    // A key set through setTitleKey overrides both mode defaults.
    const QString key = m_titleKey.value_or(m_mode == PickerAreaMode::qr ? qrTitle : QStringLiteral("selectImage"));
    return AppLocalizations::translate(key);
}

QString PickerArea::placeholderSubtitle() const
{
    // Unlike the title, the subtitle has no override and depends on the mode alone.
    return AppLocalizations::translate(m_mode == PickerAreaMode::qr ? QStringLiteral("qrReaderFromGallerySub")
                                                                    : QStringLiteral("fromGallery"));
}

// Only the width is a preference. Both hints report the current fixed height, so layouts cannot
// stretch it.
QSize PickerArea::sizeHint() const { return QSize(480, height()); }

QSize PickerArea::minimumSizeHint() const { return QSize(120, height()); }

// The insets are 8 px at each side, 4 px at the top and 12 px at the bottom, leaving room for the
// shadow, which is drawn 3 px lower and up to 8 px wider. For example, a 500×200 widget gives a
// 484×184 panel at (8,4).
QRectF PickerArea::panelRect() const { return QRectF(rect()).adjusted(kShadow, kShadow / 2, -kShadow, -kShadow * 1.5); }

// The 2 px inset keeps the content inside the panel's 2 px border stroke.
QRectF PickerArea::contentRect() const { return panelRect().adjusted(2, 2, -2, -2); }

void PickerArea::updateHeight()
{
    const QWidget* win = window();
    const int windowHeight = (win && win != this) ? win->height() : 600;
    // For example, an 800 px window gives 320. A 300 px window gives 120, which is raised to the
    // 160 minimum.
    setFixedHeight(std::max(160, int(windowHeight * 0.4)));
}

void PickerArea::placeChildren()
{
    const QRect content = contentRect().toRect();
    // The sweep covers exactly the content rect, so it lines up with the clipped image.
    if (m_sweep)
        m_sweep->setGeometry(content);
    // Placed while the area itself may not be shown yet: its own flag says whether it is wanted.
    if (!m_noBackground->isHidden()) {
        m_noBackground->adjustSize();
        // 16 px from the lower corner at the reading start.
        const int x = layoutDirection() == Qt::RightToLeft ? content.right() + 1 - 16 - m_noBackground->width()
                                                           : content.left() + 16;
        m_noBackground->move(x, content.bottom() + 1 - 16 - m_noBackground->height());
    }
}

void PickerArea::showEvent(QShowEvent*)
{
    QWidget* win = window();
    // The widget may have moved to another window since its last show, so the filter moves from
    // the old window to the new one. A top-level PickerArea watches nothing.
    if (win != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = (win && win != this) ? win : nullptr;
        if (m_watchedWindow)
            m_watchedWindow->installEventFilter(this);
    }
    updateHeight();
    placeChildren();
}

bool PickerArea::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the watched window change the height. The event is always passed on, never
    // consumed.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateHeight();
    return QWidget::eventFilter(watched, event);
}

void PickerArea::changeEvent(QEvent* event)
{
    // After a reparent the window may differ, so the filter is removed now and installed again by
    // the next showEvent.
    if (event->type() == QEvent::ParentChange && m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    // The chip sits at the reading start, so a direction change moves it to the other corner.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeChildren();
    QWidget::changeEvent(event);
}

void PickerArea::resizeEvent(QResizeEvent*) { placeChildren(); }

void PickerArea::mousePressEvent(QMouseEvent* event)
{
    // A press counts only with the left button, while idle and inside the panel; clicks in the
    // shadow margin are ignored.
    m_pressed = event->button() == Qt::LeftButton && !m_processing && panelRect().contains(event->position());
}

void PickerArea::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // The release must repeat every test the press passed, so dragging out of the panel, or
    // processing that begins between press and release, cancels the tap.
    if (!wasPressed || m_processing || event->button() != Qt::LeftButton || !panelRect().contains(event->position()))
        return;
    if (m_onTap)
        m_onTap();
}

void PickerArea::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ScreenContext::theme(this);
    const QColor primary = theme.colorScheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();

    // Soft primary shadow below the panel.
    p.setPen(Qt::NoPen);
    // Eight rings, each at 0.10 / 8 = 0.0125 alpha and one pixel wider than the last, overlap most
    // near the panel edge. There they sum to about 0.1, and the alpha fades outward from there.
    for (int i = int(kShadow); i >= 1; --i) {
        p.setBrush(atOpacity(primary, 0.10 / kShadow));
        p.drawRoundedRect(panel.translated(0, 3).adjusted(-i, -i, i, i), kPanelRadius + i, kPanelRadius + i);
    }
    p.setBrush(theme.colorScheme.surface);
    p.setPen(QPen(atOpacity(primary, 0.30), 2));
    // The 1 px inset keeps the 2 px pen inside the panel rect rather than half outside it.
    p.drawRoundedRect(panel.adjusted(1, 1, -1, -1), kPanelRadius, kPanelRadius);

    const QRectF content = contentRect();
    QPainterPath clip;
    clip.addRoundedRect(content, kContentRadius, kContentRadius);
    // save and restore limit the rounded clip to the image or placeholder drawing.
    p.save();
    p.setClipPath(clip);
    if (m_image.isNull()) {
        paintPlaceholder(p, content);
    } else {
        // The image is fitted and centred, with bands left empty. For example, a 1000×500 image in
        // a 400×300 content rect shows at 400×200, starting 50 px below the content's top.
        const QSizeF shown = QSizeF(m_image.size()).scaled(content.size(), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF(content.center().x() - shown.width() / 2, content.center().y() - shown.height() / 2), shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }
    p.restore();
}

void PickerArea::paintPlaceholder(QPainter& p, const QRectF& area)
{
    const ThemeData theme = ScreenContext::theme(this);
    const QColor primary = theme.colorScheme.primary;
    // The fill fades from 5% to 2% primary along the diagonal from the top-left to the
    // bottom-right.
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, atOpacity(primary, 0.05));
    gradient.setColorAt(1, atOpacity(primary, 0.02));
    p.fillRect(area, gradient);

    const int iconSize = int(ResponsiveText::getResponsiveSize(this, 48));
    // The icon box adds 18 px of padding around the icon on each side.
    const qreal box = iconSize + 36;

    const QFont titleFont = ResponsiveText::headline3(this).font(font(), logicalDpiY());
    const QFont subFont = ResponsiveText::bodyMedium(this).font(font(), logicalDpiY());
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    // Text keeps 24 px of margin on each side, and its width never falls below 40 px on a narrow
    // area.
    const qreal textWidth = std::max<qreal>(40, area.width() - 48);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // Both texts are measured in a 1000 px tall box, so the returned height is the full wrapped
    // height of the words.
    const QRectF titleBox = titleMetrics.boundingRect(QRectF(0, 0, textWidth, 1000), flags, placeholderTitle());
    const QRectF subBox = subMetrics.boundingRect(QRectF(0, 0, textWidth, 1000), flags, placeholderSubtitle());
    // For example, an 84 px icon box, a 30 px title and a 20 px subtitle give 84+16+30+6+20 = 156,
    // so the stack starts 78 px above the centre.
    const qreal total = box + 16 + titleBox.height() + 6 + subBox.height();
    qreal y = area.center().y() - total / 2;

    const QRectF iconBox(area.center().x() - box / 2, y, box, box);
    p.setPen(Qt::NoPen);
    p.setBrush(atOpacity(primary, 0.10));
    p.drawRoundedRect(iconBox, 25, 25);
    MaterialIcon::paint(p, iconBox,
                        m_mode == PickerAreaMode::qr ? MaterialIcon::qrCodeScanner : MaterialIcon::addPhotoAlternate,
                        primary, iconSize);
    y += box + 16;

    p.setFont(titleFont);
    p.setPen(theme.colorScheme.onSurface);
    p.drawText(QRectF(area.center().x() - textWidth / 2, y, textWidth, titleBox.height()), flags, placeholderTitle());
    y += titleBox.height() + 6;
    p.setFont(subFont);
    p.setPen(atOpacity(theme.colorScheme.onSurface, 0.6));
    p.drawText(QRectF(area.center().x() - textWidth / 2, y, textWidth, subBox.height()), flags, placeholderSubtitle());
}
