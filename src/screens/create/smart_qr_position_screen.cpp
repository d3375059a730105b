/*
 * Runs the page where a decoded code image is placed and sized over a decoded background picture.
 * PositionArea, a friend of the screen, turns mouse drags, wheel notches and pinch gestures into
 * dragBy and setScale calls, and paints from the screen's images, position and scale; both sides
 * go through SmartQRPositionMath, so the drawn square and the stored values follow the same
 * limits. The slider maps 0..kSliderSteps linearly onto minScale..m_maxScale, and syncSlider
 * writes the value back with signals blocked so the two never feed each other. close removes the
 * page through the Navigator at most once: confirm passes the position and scale, the back action
 * an empty QVariant.
 */
#include "screens/create/smart_qr_position_screen.h"

#include <QEvent>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/render/image_codec.h"
#include "screens/create/smart_qr_position_math.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"

namespace {
// Material glyphs of the zoom row.
constexpr char32_t kZoomInGlyph = 0xe8ff;
constexpr char32_t kZoomOutGlyph = 0xe900;
// Scale change per wheel notch.
constexpr double kWheelStep = 1.1;
} // namespace

// The placement area: the picture fitted and centred, the code drawn over it; a drag
// moves the code, the wheel and a pinch resize it.
class PositionArea : public QWidget {
public:
    explicit PositionArea(SmartQRPositionScreen* screen)
        : QWidget(screen)
        , m_screen(screen)
    {
        setObjectName(QStringLiteral("positionArea"));
        setLayoutDirection(Qt::LeftToRight); // the picture's sides, in every language
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::OpenHandCursor);
        // Without grabbing, pinch gestures never reach event().
        grabGesture(Qt::PinchGesture);
    }

    QRectF imageRect() const { return SmartQRPositionMath::imageRect(QSizeF(size()), m_screen->m_imageSize); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Gesture) {
            auto* gestures = static_cast<QGestureEvent*>(event);
            if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
                // totalScaleFactor is measured from the gesture's start, so it multiplies the
                // scale saved then, not the current one; from 0.25 a factor of 1.5 gives 0.375 on
                // every update with that factor instead of compounding.
                if (pinch->state() == Qt::GestureStarted)
                    m_screen->m_startScale = m_screen->m_scale;
                m_screen->setScale(m_screen->m_startScale * pinch->totalScaleFactor());
                gestures->accept(pinch);
                return true;
            }
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_last = event->position();
        m_screen->m_startScale = m_screen->m_scale;
        setCursor(Qt::ClosedHandCursor);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPointF now = event->position();
        // Only the movement since the last event is applied, then the reference point moves on, so
        // each pixel of the drag counts once.
        m_screen->dragBy(now - m_last);
        m_last = now;
    }

    void mouseReleaseEvent(QMouseEvent*) override { setCursor(Qt::OpenHandCursor); }

    void wheelEvent(QWheelEvent* event) override
    {
        // One notch is 120 in angleDelta; integer division drops partial notches, so a delta of 60
        // does nothing. Two notches multiply the scale by 1.1 squared, 1.21.
        const int notches = event->angleDelta().y() / 120;
        if (notches == 0)
            return;
        m_screen->setScale(m_screen->m_scale * std::pow(kWheelStep, notches));
        event->accept();
    }

    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = ScreenContext::theme(this).colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        // Everything below, picture and code included, is cut to the rounded 16-pixel corners.
        p.setClipPath(clip);
        p.fillRect(rect(), atOpacity(s.surfaceContainerHighest, 0.6));
        const QRectF picture = imageRect();
        if (!m_screen->m_background.isNull()) {
            p.drawImage(picture, m_screen->m_background);
        } else {
            // With no decoded background a grey picture icon, 30% of the smaller side, stands in
            // the middle.
            const double side = std::min(width(), height()) * 0.3;
            MaterialIcon::paint(p, QRectF(rect().center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                MaterialIcon::image, QColor(0x9E, 0x9E, 0x9E), side);
        }
        const QRectF code = SmartQRPositionMath::codeRect(picture, m_screen->m_position, m_screen->m_scale);
        // Nothing is drawn when the code image failed to decode or its square has no width.
        if (!m_screen->m_code.isNull() && code.width() > 0) {
            // Contained in the square, proportions kept.
            const QSizeF fitted = QSizeF(m_screen->m_code.size()).scaled(code.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(code.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                        m_screen->m_code);
        }
    }

private:
    SmartQRPositionScreen* m_screen;
    QPointF m_last;
};

SmartQRPositionScreen::SmartQRPositionScreen(std::optional<QByteArray> backgroundBytes, QByteArray qrImage,
                                             QPointF offset, double scale, std::optional<QSize> imageSize,
                                             QWidget* parent)
    : QWidget(parent)
    , m_imageSize(imageSize)
    , m_position(offset)
    , m_maxScale(SmartQRPositionMath::maxScale(imageSize))
{
    setObjectName(QStringLiteral("smartQrPositionScreen"));
    // The incoming scale is pulled into range; m_maxScale is already set by the initialiser list.
    m_scale = SmartQRPositionMath::clampScale(scale, m_maxScale);
    // Undecodable bytes leave a null image, which makes the area paint its placeholder.
    if (backgroundBytes)
        m_background = ImageCodec::tryDecode(*backgroundBytes).value_or(QImage());
    m_code = ImageCodec::tryDecode(qrImage).value_or(QImage());
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this);
    m_confirm = new QPushButton(m_bar);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setCursor(Qt::PointingHandCursor);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    m_bar->addAction(m_confirm);
    // Leaving by the back action closes with an empty result.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] { close(QVariant()); });
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("positionHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(16, 8, 16, 8);
    column->addWidget(m_hint);

    auto* areaBox = new QVBoxLayout();
    areaBox->setContentsMargins(12, 0, 12, 8);
    m_area = new PositionArea(this);
    areaBox->addWidget(m_area, 1);
    column->addLayout(areaBox, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 4, 16, 16);
    row->setSpacing(8);
    m_zoomOut = new QLabel(this);
    m_zoomIn = new QLabel(this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("scaleSlider"));
    m_slider->setRange(0, kSliderSteps);
    row->addWidget(m_zoomOut);
    row->addWidget(m_slider, 1);
    row->addWidget(m_zoomIn);
    column->addLayout(row);
    // The slider gets the starting scale before valueChanged is connected.
    syncSlider();
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const double lo = minScale();
        // Linear slider mapping: with minimum 0.05 and maximum 1, value 500 gives 0.05 + 0.95 x
        // 0.5 = 0.525.
        const double next = lo + (m_maxScale - lo) * double(value) / kSliderSteps;
        if (std::abs(next - m_scale) < 1e-9)
            return;
        m_scale = next;
        // Sets m_scale directly rather than through setScale, so the slider is not written back
        // while the user drags it.
        m_area->update();
    });
    applyTheme();
}

SmartQRPositionScreen::~SmartQRPositionScreen() = default;

double SmartQRPositionScreen::minScale() const { return SmartQRPositionMath::minScale(m_maxScale); }

QRectF SmartQRPositionScreen::imageRect() const { return m_area->imageRect(); }

QRectF SmartQRPositionScreen::codeRect() const
{
    return SmartQRPositionMath::codeRect(imageRect(), m_position, m_scale);
}

QWidget* SmartQRPositionScreen::area() const { return m_area; }

void SmartQRPositionScreen::setScale(double scale)
{
    m_scale = SmartQRPositionMath::clampScale(scale, m_maxScale);
    syncSlider();
    m_area->update();
}

void SmartQRPositionScreen::dragBy(QPointF delta)
{
    // Uses the picture's current rectangle and the area's size as fallback for a picture side that
    // is not positive.
    m_position = SmartQRPositionMath::drag(m_position, delta, m_scale, imageRect(), QSizeF(m_area->size()));
    m_area->update();
}

void SmartQRPositionScreen::syncSlider()
{
    const double lo = minScale();
    const double span = m_maxScale - lo;
    // Inverse of the slider mapping: scale 0.25 between 0.05 and 1 gives (0.2 / 0.95) x 1000 =
    // 210.5, rounded to 211. A span of 0 (maximum at or below 0.05) pins the slider at 0 and
    // disables it.
    const int value = span > 0 ? qRound((std::clamp(m_scale, lo, m_maxScale) - lo) / span * kSliderSteps) : 0;
    // Blocked so this setValue does not run the valueChanged handler.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(value);
    m_slider->setEnabled(span > 0);
}

void SmartQRPositionScreen::confirm()
{
    // The position as stored, even where the drawing moves the code inwards.
    close(QVariant::fromValue(SmartQRPositionResult{m_position, m_scale}));
}

void SmartQRPositionScreen::close(const QVariant& result)
{
    // A second close after the page was removed does nothing; the flag is only set once a
    // Navigator was found, so closing without one can be tried again.
    if (m_closed)
        return;
    if (Navigator* nav = Navigator::of(this)) {
        m_closed = true;
        nav->removePage(this, result);
    }
}

void SmartQRPositionScreen::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& s = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, s.surface);
    setPalette(pal);
    m_bar->titleLabel()->setText(AppLocalizations::translate(QStringLiteral("smartCodePositionTitle")));
    ResponsiveText::headlineSmall(this, s.onSurface, 700).applyTo(m_bar->titleLabel());
    m_confirm->setText(AppLocalizations::translate(QStringLiteral("confirm")));
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                            " font-weight: 700; padding: 8px 14px; border-radius: 8px; }"
                                            "QPushButton:hover { background: %2; }")
                                 .arg(ControlStyle::cssColor(s.primary),
                                      ControlStyle::cssColor(atOpacity(s.primary, 0.08))));
    m_bar->applyTheme(theme);
    m_hint->setText(AppLocalizations::translate(QStringLiteral("smartCodeDragHint")));
    ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(m_hint);
    m_zoomOut->setPixmap(MaterialIcon::pixmap(kZoomOutGlyph, s.onSurfaceVariant, 22));
    m_zoomIn->setPixmap(MaterialIcon::pixmap(kZoomInGlyph, s.onSurfaceVariant, 22));
    m_area->update();
}

void SmartQRPositionScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_bar is null until the constructor creates it, so changes arriving before then are skipped.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::LayoutDirectionChange)
        if (m_bar)
            applyTheme();
}

void SmartQRPositionScreen::showEvent(QShowEvent* event)
{
    // Pushed pages are made before they are in the window: the theme is read again here.
    applyTheme();
    QWidget::showEvent(event);
}
