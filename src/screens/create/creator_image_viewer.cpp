/*
 * Shows one decoded picture, passed through render_util::onLightPlate, as a full page. The page
 * stacks a title bar whose back button removes it from its Navigator, a divider, and a
 * ZoomableImage that takes all the remaining height. ZoomableImage keeps its own zoom and pan and
 * repaints from them. The page itself only fills the surface colour and themes the bar, once on
 * construction and again each time it is shown.
 */
#include "screens/create/creator_image_viewer.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/responsive_text.h"
#include "qr/render/image_codec.h"
#include "qr/render/render_util.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"

// The picture fitted into the view, zoomed by the wheel (1x to 5x) and panned by dragging.
class ZoomableImage : public QWidget {
public:
    explicit ZoomableImage(const QImage& image, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
    {
        setObjectName(QStringLiteral("imageViewerArea"));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // Only the wheel direction counts, not its size: one step up at 4.5x gives 5.175, which is
        // clamped to 5.
        const double step = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        m_zoom = std::clamp(m_zoom * step, 1.0, 5.0);
        // Back at 1x the pan is dropped, so the picture re-centres.
        if (m_zoom == 1.0)
            m_pan = QPointF();
        update();
        event->accept();
    }
    // Recording the press point makes the first move of a drag measure from there, not from where
    // the previous drag ended.
    void mousePressEvent(QMouseEvent* event) override { m_last = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        m_pan += event->position() - m_last;
        m_last = event->position();
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Example: a 200×100 image in a 400×400 view fits 380×380 as 380×190; at 2x it is 760×380,
        // and the origin is (-180, 10) plus the pan.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()) * 0.95, Qt::KeepAspectRatio) * m_zoom;
        const QPointF origin = QPointF(width() - fitted.width(), height() - fitted.height()) / 2 + m_pan;
        p.drawImage(QRectF(origin, fitted), m_image);
    }

private:
    QImage m_image;
    double m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_last;
};

CreatorImageViewer::CreatorImageViewer(const QByteArray& image, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_image(render_util::onLightPlate(ImageCodec::tryDecode(image).value_or(QImage())))
{
    setObjectName(QStringLiteral("creatorImageViewer"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this);
    m_bar->titleLabel()->setText(title);
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));
    m_view = new ZoomableImage(m_image, this);
    column->addWidget(m_view, 1);
    applyTheme();
}

void CreatorImageViewer::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.colorScheme.surface);
    setPalette(pal);
    m_bar->applyTheme(theme);
    ResponsiveText::headlineSmall(this, theme.colorScheme.onSurface, 700).applyTo(m_bar->titleLabel());
}

void CreatorImageViewer::showEvent(QShowEvent* event)
{
    // The theme is re-read on each show, so the page matches the theme in force when it appears.
    applyTheme();
    QWidget::showEvent(event);
}
