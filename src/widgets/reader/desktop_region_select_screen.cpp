/*
 * Shows a captured screen image scaled to fit the page and lets the user drag a rectangle over it.
 * The page then reports a PNG crop of that area, the whole capture, or nothing. Mouse presses and
 * moves set the two drag points, selection() puts them in order, and refresh() updates the buttons
 * and repaints after each change. confirm(), cancel() and the Escape and Enter keys all end in
 * finish(), which emits finished and removes the page from its navigator, and m_finished stops any
 * later call from doing so again. recapture() runs the injected callback as a coroutine and keeps
 * m_busy set until it returns; while it is set, presses, confirm and further recaptures are
 * ignored.
 */
#include "widgets/reader/desktop_region_select_screen.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "ui/navigator.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// A round button filled with its colour, with a white ring and a white glyph.
// Disabled, it shows its colour at 35 % and ignores presses.
class RoundActionButton : public QAbstractButton {
public:
    // The button is always 56 pixels square and never takes focus, so clicking it leaves the
    // keyboard focus on the page and Enter and Escape still reach the page's keyPressEvent.
    RoundActionButton(QColor color, char32_t glyph, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(std::move(color))
        , m_glyph(glyph)
    {
        setFixedSize(kSize, kSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        if (!isEnabled())
            fill.setAlphaF(0.35f);
        else if (isDown())
            fill = fill.darker(115);
        // The 1-pixel inset keeps the 2-pixel white ring, which is stroked centred on the circle's
        // edge, inside the widget's bounds.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(fill);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(circle);
        MaterialIcon::paint(p, circle, m_glyph, Qt::white, 28);
    }

private:
    static constexpr int kSize = 56;
    QColor m_color;
    char32_t m_glyph;
};

// Encodes into an in-memory buffer. An empty array means the encoding failed, and confirm() then
// leaves the page open.
QByteArray encodePng(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return out;
}

} // namespace

DesktopRegionSelectScreen::DesktopRegionSelectScreen(QByteArray captureBytes, Recapture onRecapture, QWidget* parent)
    : QWidget(parent)
    , m_bytes(std::move(captureBytes))
    , m_onRecapture(std::move(onRecapture))
{
    setObjectName(QStringLiteral("DesktopRegionSelectScreen"));
    // An opaque paint event is correct here because paintEvent fills the whole rect with black
    // before drawing anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // With tracking off, mouseMoveEvent arrives only while a button is held, which is the only
    // time a drag needs it.
    setMouseTracking(false);
    // If the bytes do not decode, m_decoded stays null: confirm() then refuses, and paintEvent
    // shows only black under the dim layer.
    m_decoded = QImage::fromData(m_bytes);

    m_hint = new QLabel(AppLocalizations::translate(QStringLiteral("desktopRecaptureHint")), this);
    m_hint->setObjectName(QStringLiteral("recaptureHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    // The hint lets mouse events through, so a drag that starts over the hint still reaches the
    // page.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,178); color: white; border-radius: 16px;"
                                         " padding: 8px 18px; font-size: 14px; }"));

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("regionButtons"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    m_closeButton = new RoundActionButton(QColor::fromRgba(0xFFE53935u), MaterialIcon::close, bar);
    m_recaptureButton = new RoundActionButton(QColor::fromRgba(0xFF1E88E5u), MaterialIcon::refresh, bar);
    m_confirmButton = new RoundActionButton(QColor::fromRgba(0xFF43A047u), MaterialIcon::check, bar);
    m_closeButton->setObjectName(QStringLiteral("regionClose"));
    m_recaptureButton->setObjectName(QStringLiteral("regionRecapture"));
    m_confirmButton->setObjectName(QStringLiteral("regionConfirm"));
    row->addWidget(m_closeButton);
    row->addWidget(m_recaptureButton);
    row->addWidget(m_confirmButton);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(m_recaptureButton, &QAbstractButton::clicked, this, [this] { recapture(); });
    connect(m_confirmButton, &QAbstractButton::clicked, this, [this] { confirm(); });

    // The busy layer covers the whole page (layoutChildren gives it rect()) and is raised above
    // the buttons whenever m_busy is set.
    m_busyLayer = new QWidget(this);
    m_busyLayer->setObjectName(QStringLiteral("regionBusy"));
    m_busyLayer->setAttribute(Qt::WA_StyledBackground);
    m_busyLayer->setStyleSheet(QStringLiteral("#regionBusy { background: rgba(0,0,0,204); }"));
    auto* busyColumn = new QVBoxLayout(m_busyLayer);
    m_spinner = new BusySpinner(Qt::white, 44, m_busyLayer);
    busyColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_busyLayer->hide();

    // Sets the starting state of the buttons and the busy layer before the page is first shown.
    refresh();
}

// Uses one scale for both axes, the smaller of the two ratios. For example, a 1920x1080 image on
// an 800x600 page gives s = min(0.4167, 0.5556) = 0.4167, so the image is shown at 800x450 from
// (0, 75). An empty image or page gives an empty rect.
QRectF DesktopRegionSelectScreen::displayRect(QSize image, QSizeF page)
{
    if (image.isEmpty() || page.isEmpty())
        return QRectF();
    const qreal s = std::min(page.width() / image.width(), page.height() / image.height());
    const QSizeF shown(image.width() * s, image.height() * s);
    return QRectF(QPointF((page.width() - shown.width()) / 2, (page.height() - shown.height()) / 2), shown);
}

// Undoes the display scale, then widens the area by kCropMargin on each side. Continuing the
// example, fx = fy = 2.4, so a selection from (100,175) to (300,375) maps to x0 = y0 = 240 - 12 =
// 228 and x1 = y1 = 720 + 12 = 732, giving QRect(228, 228, 504, 504).
std::optional<QRect> DesktopRegionSelectScreen::cropRect(QSize image, QSizeF page, const QRectF& selection)
{
    const QRectF d = displayRect(image, page);
    if (d.isEmpty())
        return std::nullopt;
    const int iw = image.width();
    const int ih = image.height();
    const qreal fx = iw / d.width();
    const qreal fy = ih / d.height();
    const int x0 = int(std::clamp((selection.left() - d.left()) * fx - kCropMargin, 0.0, qreal(iw - 1)));
    const int y0 = int(std::clamp((selection.top() - d.top()) * fy - kCropMargin, 0.0, qreal(ih - 1)));
    const int x1 = int(std::clamp((selection.right() - d.left()) * fx + kCropMargin, 1.0, qreal(iw)));
    const int y1 = int(std::clamp((selection.bottom() - d.top()) * fy + kCropMargin, 1.0, qreal(ih)));
    // The test is strict, so a crop of 16 pixels passes and one of 15 is refused. A selection that
    // lies wholly outside the image clamps down to about one pixel and is refused here.
    if (x1 - x0 <= kMinCrop || y1 - y0 <= kMinCrop)
        return std::nullopt;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Puts the corners in order, so a drag toward the upper left gives the same rectangle as one
// toward the lower right. A press with no move yields a rectangle of size 0x0.
std::optional<QRectF> DesktopRegionSelectScreen::selection() const
{
    if (!m_start || !m_end)
        return std::nullopt;
    return QRectF(QPointF(std::min(m_start->x(), m_end->x()), std::min(m_start->y(), m_end->y())),
                  QPointF(std::max(m_start->x(), m_end->x()), std::max(m_start->y(), m_end->y())));
}

// A bare click gives a 0x0 selection, which is invalid, so it disables confirm until the user
// drags at least 20 by 20.
bool DesktopRegionSelectScreen::selectionValid() const
{
    const std::optional<QRectF> sel = selection();
    return sel && sel->width() >= kMinSelection && sel->height() >= kMinSelection;
}

// With no selection at all, confirm stays enabled and returns the whole capture. Only a selection
// that exists but is too small disables it.
bool DesktopRegionSelectScreen::confirmEnabled() const { return !selection() || selectionValid(); }

void DesktopRegionSelectScreen::confirm()
{
    if (m_finished || m_busy || !confirmEnabled() || m_decoded.isNull())
        return;
    const std::optional<QRectF> sel = selection();
    // Without a selection, the original capture bytes are returned as they are, without decoding
    // and re-encoding.
    if (!sel) {
        finish(m_bytes);
        return;
    }
    // Uses the page's current size, the same one paintEvent uses, so the crop matches what the
    // user saw on screen.
    const std::optional<QRect> crop = cropRect(m_decoded.size(), QSizeF(size()), *sel);
    // A crop that is too small, or a failed encode just below, leaves the page open so the user
    // can select again.
    if (!crop)
        return;
    const QByteArray png = encodePng(m_decoded.copy(*crop));
    if (png.isEmpty())
        return;
    finish(png);
}

void DesktopRegionSelectScreen::cancel() { finish(std::nullopt); }

QCoro::Task<> DesktopRegionSelectScreen::recapture()
{
    if (m_busy || m_finished || !m_onRecapture)
        co_return;
    // m_busy is set before the await so that the recapture button is disabled and the busy layer
    // covers the page while the callback runs.
    m_busy = true;
    refresh();
    // The page may be deleted while the callback is awaited. After the await it is checked through
    // this guard before any member is touched.
    QPointer<DesktopRegionSelectScreen> self(this);
    // The callback is copied so that it outlives this page while it runs.
    Recapture capture = m_onRecapture;
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> task = capture();
        bytes = co_await std::move(task);
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Recapture failed:" << e.what();
    }
    if (!self)
        co_return;
    // Only a non-empty result replaces the capture. The old selection is then cleared, because its
    // coordinates belonged to the previous picture.
    if (bytes && !bytes->isEmpty()) {
        m_bytes = *bytes;
        m_decoded = QImage::fromData(m_bytes);
        m_start.reset();
        m_end.reset();
    }
    // m_busy is cleared on both the success path and the failure path.
    m_busy = false;
    refresh();
}

void DesktopRegionSelectScreen::finish(const std::optional<QByteArray>& result)
{
    // The first call wins, so a button click and a key press arriving together cannot report two
    // results.
    if (m_finished)
        return;
    m_finished = true;
    // A cancel gives a null QVariant. Otherwise the bytes are copied into a new QByteArray inside
    // the variant.
    const QVariant value = result ? QVariant(QByteArray(result->constData(), result->size())) : QVariant();
    Q_EMIT finished(value);
    // When the page is not inside a navigator, only the signal reports the result.
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this, value);
}

void DesktopRegionSelectScreen::refresh()
{
    // The close button is never disabled, so the user can leave even during a recapture.
    m_recaptureButton->setEnabled(!m_busy);
    m_confirmButton->setEnabled(confirmEnabled());
    m_busyLayer->setVisible(m_busy);
    if (m_busy)
        m_busyLayer->raise();
    update();
}

void DesktopRegionSelectScreen::layoutChildren()
{
    // The hint is at most 760 pixels wide and keeps a 16-pixel gap on each side. For example, on a
    // page 1024 wide it is 760 wide at x = 132, 16 pixels from the top.
    const int hintWidth = std::min(width() - 32, 760);
    m_hint->setFixedWidth(std::max(hintWidth, 0));
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, 16);
    QWidget* bar = m_confirmButton->parentWidget();
    bar->adjustSize();
    // The button bar is centred horizontally, with its bottom edge 24 pixels above the page's
    // bottom.
    bar->move((width() - bar->width()) / 2, height() - 24 - bar->height());
    m_busyLayer->setGeometry(rect());
}

void DesktopRegionSelectScreen::resizeEvent(QResizeEvent*) { layoutChildren(); }

// Draws black, then the fitted image, then a dim layer. With a selection, the dim layer is made of
// four strips around it, so the selected area stays bright and gets a white outline.
void DesktopRegionSelectScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_decoded.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(displayRect(m_decoded.size(), QSizeF(size())), m_decoded);
    }
    const QColor dim = QColor::fromRgba(0x88000000u);
    const std::optional<QRectF> sel = selection();
    if (!sel) {
        p.fillRect(rect(), dim);
        return;
    }
    const QRectF r = *sel;
    const QRectF page(rect());
    // The strips are, in order: above the selection, below it, to its left and to its right. The
    // side strips span only the selection's height, so no strip overlaps another.
    p.fillRect(QRectF(page.left(), page.top(), page.width(), r.top() - page.top()), dim);
    p.fillRect(QRectF(page.left(), r.bottom(), page.width(), page.bottom() - r.bottom()), dim);
    p.fillRect(QRectF(page.left(), r.top(), r.left() - page.left(), r.height()), dim);
    p.fillRect(QRectF(r.right(), r.top(), page.right() - r.right(), r.height()), dim);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void DesktopRegionSelectScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_busy)
        return;
    // Each new left press throws away any earlier selection and starts a new one of size zero at
    // the cursor.
    m_start = event->position();
    m_end = event->position();
    refresh();
}

void DesktopRegionSelectScreen::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only while the left button is held, after a press has set m_start, and when the
    // page is not busy.
    if (!(event->buttons() & Qt::LeftButton) || !m_start || m_busy)
        return;
    m_end = event->position();
    refresh();
}

void DesktopRegionSelectScreen::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return;
    default:
        // Any other key goes to QWidget's default handling.
        QWidget::keyPressEvent(event);
    }
}
