/*
 * A page that decodes a background picture, plus an optional overlay, on a worker thread and then
 * lets the user fit the picture under a fixed square frame. The screen owns all the editing state:
 * the picture rectangle, the frame, the drag mode and the last laid-out size. CropEditArea, a
 * friend class, reads and writes that state directly from its mouse and paint events. A spinner
 * shows and Confirm stays disabled until decoding succeeds. After that, ensureLayout places the
 * picture from the initial crop or from a cover fit, and on each later size change it re-places
 * the picture from the crop it currently shows. Confirm removes the page from its navigator with
 * the crop as a QVariant; Back removes it with an empty QVariant.
 */
#include "screens/design/merged_bg_crop_screen.h"

#include <QFuture>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>

#include "core/app_localizations.h"
#include "core/responsive_text.h"
#include "qr/render/image_codec.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/reader/busy_spinner.h"

using namespace MergedBgCropMath;

// The editing area: paints the picture, the dimmed outside of the frame, the design guide,
// the frame, the picture's outline and its eight handles, and turns drags into steps.
class CropEditArea : public QWidget {
public:
    explicit CropEditArea(MergedBgCropScreen* screen)
        : QWidget(screen)
        , m_screen(screen)
    {
        setObjectName(QStringLiteral("cropEditArea"));
        setLayoutDirection(Qt::LeftToRight); // the picture's sides, in every language
        // With tracking off, move events arrive only while a button is held, which is the only
        // time a drag step applies.
        setMouseTracking(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The screen rebuilds the frame and the picture rectangle for the new size, keeping the
        // crop the user has set.
        m_screen->ensureLayout(QSizeF(size()));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Presses with other buttons, or before the picture is placed, start nothing. The mode
        // found here holds for the whole drag, until release.
        if (event->button() != Qt::LeftButton || !m_screen->m_imageRect)
            return;
        // m_last keeps the previous pointer position, so each move applies only the step since the
        // last event rather than since the press.
        m_last = event->position();
        m_screen->m_mode = hitTest(*m_screen->m_imageRect, m_last);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !m_screen->m_imageRect)
            return;
        const QPointF now = event->position();
        // m_last advances even when the mode is none, so no stale offset builds up.
        const QPointF delta = now - m_last;
        m_last = now;
        if (m_screen->m_mode == DragMode::none)
            return;
        // applyDrag returns a new rectangle that is limited only by the minimum side, not by the
        // frame.
        m_screen->m_imageRect = applyDrag(*m_screen->m_imageRect, m_screen->m_mode, delta.x(), delta.y());
        update();
    }

    // Any button release ends the drag.
    void mouseReleaseEvent(QMouseEvent*) override { m_screen->m_mode = DragMode::none; }

    void paintEvent(QPaintEvent*) override
    {
        if (m_screen->m_image.isNull() || !m_screen->m_imageRect)
            return;
        // Painting can come before the first resize event; ensureLayout returns at once when the
        // size is unchanged and the picture is already placed.
        m_screen->ensureLayout(QSizeF(size()));
        const ColorScheme& s = ScreenContext::theme(this).colorScheme;
        const QRectF picture = *m_screen->m_imageRect;
        const QRectF frame = m_screen->m_frame;
        QPainter p(this);
        p.setClipRect(rect());
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is scaled into its rectangle, so dragging a single edge changes the picture's
        // proportions.
        p.drawImage(picture, m_screen->m_image);
        QPainterPath outside;
        // Odd-even filling of the whole area plus the frame leaves the frame's inside unfilled, so
        // only the outside is dimmed (alpha 46).
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(rect()));
        outside.addRect(frame);
        p.fillPath(outside, QColor(0, 0, 0, 46));
        if (!m_screen->m_overlay.isNull()) {
            p.save();
            p.setOpacity(0.6);
            // The overlay is fitted to the frame at 60% opacity as a guide, on top of the picture
            // and under the frame outline.
            p.drawImage(frame, m_screen->m_overlay);
            p.restore();
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s.primary, 2));
        p.drawRect(frame);
        p.setPen(QPen(atOpacity(s.primary, 0.9), 1.5));
        p.drawRect(picture);
        // Four edge midpoints and four corners, matching the eight edge and corner modes of
        // hitTest.
        const QPointF handles[] = {{picture.left(), picture.center().y()},  {picture.right(), picture.center().y()},
                                   {picture.center().x(), picture.top()},   {picture.center().x(), picture.bottom()},
                                   picture.topLeft(),                       picture.topRight(),
                                   picture.bottomLeft(),                    picture.bottomRight()};
        for (const QPointF& h : handles) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.surface);
            // Each handle is a radius-7 disc in the surface colour, outlined in the primary
            // colour.
            p.drawEllipse(h, 7, 7);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(s.primary, 1.5));
            p.drawEllipse(h, 7, 7);
        }
    }

private:
    MergedBgCropScreen* m_screen;
    QPointF m_last;
};

MergedBgCropScreen::MergedBgCropScreen(QByteArray imageBytes, std::optional<QByteArray> overlayBytes,
                                       std::optional<QRectF> initialCrop, QWidget* parent)
    : QWidget(parent)
    , m_initialCrop(initialCrop)
{
    setObjectName(QStringLiteral("mergedBgCropScreen"));
    // The page is not yet in a window, so the theme is read from the parent; applyTheme reads it
    // again when the page is shown.
    const ColorScheme& s = ScreenContext::theme(parent).colorScheme;
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this);
    m_bar->titleLabel()->setText(AppLocalizations::translate(QStringLiteral("adjustBackgroundTitle")));
    m_confirm = new QPushButton(AppLocalizations::translate(QStringLiteral("confirm")), m_bar);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setCursor(Qt::PointingHandCursor);
    // Stays disabled until a picture has been decoded, so confirm() cannot run without a picture.
    m_confirm->setEnabled(false);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    m_bar->addAction(m_confirm);
    // An empty QVariant tells the navigator that no crop was chosen.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] { close(QVariant()); });
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));

    m_hint = new QLabel(AppLocalizations::translate(QStringLiteral("adjustBackgroundHint")), this);
    m_hint->setObjectName(QStringLiteral("cropHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(16, 10, 16, 10);
    column->addWidget(m_hint);
    // The hint and the area stay hidden until decoding succeeds, and the spinner takes their place
    // in the meantime.
    m_hint->hide();

    auto* areaBox = new QVBoxLayout();
    areaBox->setContentsMargins(8, 0, 8, 12);
    m_area = new CropEditArea(this);
    m_area->hide();
    areaBox->addWidget(m_area, 1);
    m_loading = new BusySpinner(s.primary, 36, this);
    areaBox->addWidget(m_loading, 1, Qt::AlignCenter);
    column->addLayout(areaBox, 1);

    applyTheme();
    // The coroutine returns at its first co_await, so construction finishes while the worker
    // decodes; the returned task is not kept.
    decode(std::move(imageBytes), std::move(overlayBytes));
}

MergedBgCropScreen::~MergedBgCropScreen() = default;

void MergedBgCropScreen::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& s = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, s.surface);
    setPalette(pal);
    ResponsiveText::headlineSmall(this, s.onSurface, 700).applyTo(m_bar->titleLabel());
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                            " font-weight: 700; padding: 8px 14px; border-radius: 8px; }"
                                            "QPushButton:hover { background: %2; }"
                                            "QPushButton:disabled { color: %3; }")
                                 .arg(ControlStyle::cssColor(s.primary),
                                      ControlStyle::cssColor(atOpacity(s.primary, 0.08)),
                                      ControlStyle::cssColor(atOpacity(s.onSurface, 0.38))));
    m_bar->applyTheme(theme);
    ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(m_hint);
    // m_loading is stored as a plain QWidget, so the cast is needed to reach setColor.
    if (auto* spinner = qobject_cast<BusySpinner*>(m_loading))
        spinner->setColor(s.primary);
}

void MergedBgCropScreen::showEvent(QShowEvent* event)
{
    // Pushed pages are made before they are in the window: the theme is read again here.
    applyTheme();
    QWidget::showEvent(event);
}

QWidget* MergedBgCropScreen::editArea() const
{
    return m_area;
}

QCoro::Task<> MergedBgCropScreen::decode(QByteArray imageBytes, std::optional<QByteArray> overlayBytes)
{
    // The page may be destroyed while the worker runs; the QPointer shows that after the await,
    // before any member is touched.
    QPointer<MergedBgCropScreen> self(this);
    // Both pictures are decoded on a worker, by the image codec.
    QFuture<std::pair<QImage, QImage>> work = QtConcurrent::run([imageBytes, overlayBytes] {
        // A failed decode gives a null QImage, which isLoaded() and the checks below treat as "no
        // picture".
        QImage image = ImageCodec::tryDecode(imageBytes).value_or(QImage());
        QImage overlay;
        if (overlayBytes)
            overlay = ImageCodec::tryDecode(*overlayBytes).value_or(QImage());
        return std::make_pair(std::move(image), std::move(overlay));
    });
    const std::pair<QImage, QImage> images = co_await std::move(work);
    if (!self)
        co_return;
    m_image = images.first;
    m_overlay = images.second;
    // If the picture failed, the spinner stays and Confirm stays disabled, but decoded() is still
    // emitted so that anything waiting learns decoding has ended.
    if (!m_image.isNull()) {
        // The editing screen: the hint and the area replace the progress indicator.
        m_loading->hide();
        m_hint->show();
        m_area->show();
        m_confirm->setEnabled(true);
        // Clearing the recorded size forces ensureLayout to lay out even for a size it has seen
        // before.
        m_layoutSize = QSizeF();
        // A hidden area may still have an empty size; ensureLayout then returns, and the area's
        // first resize event does the layout instead.
        ensureLayout(QSizeF(m_area->size()));
        m_area->update();
    }
    Q_EMIT decoded();
}

void MergedBgCropScreen::ensureLayout(QSizeF size)
{
    // There is nothing to place before a picture exists or while the area has no size.
    if (m_image.isNull() || size.isEmpty())
        return;
    // paintEvent calls this on every paint, so an unchanged size with a placed picture must cost
    // nothing.
    if (size == m_layoutSize && m_imageRect)
        return;
    // A new size keeps the user's adjustment: the picture is placed again from the crop it
    // shows now (the starting crop, or the cover fit, only before the first layout).
    const std::optional<QRectF> shown = m_imageRect ? cropFor(m_frame, *m_imageRect) : usableCrop(m_initialCrop);
    // Example: crop (0.25, 0, 0.75, 1) in a 1000x600 area gives the frame (320, 120, 360, 360) and
    // the picture (140, 120, 720, 360).
    m_layoutSize = size;
    m_frame = frameFor(size);
    // A crop with no area, such as one read from an empty initial value, falls back to the cover
    // fit.
    if (const std::optional<QRectF> crop = usableCrop(shown))
        m_imageRect = rectForCrop(m_frame, *crop);
    else
        m_imageRect = coverRect(m_frame, QSizeF(m_image.size()));
}

std::optional<QRectF> MergedBgCropScreen::currentCrop() const
{
    if (!m_imageRect)
        return std::nullopt;
    return cropFor(m_frame, *m_imageRect);
}

void MergedBgCropScreen::confirm()
{
    const std::optional<QRectF> crop = currentCrop();
    // Before the first layout there is no crop, and the page stays open.
    if (!crop)
        return;
    close(QVariant::fromValue(*crop));
}

void MergedBgCropScreen::close(const QVariant& result)
{
    // Outside a navigator, closing does nothing.
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this, result);
}
