/*
 * Paints the app-bar divider line and keeps a companion glow widget beneath it. The glow is made a
 * child of the divider's parent, not of the divider, so it can extend below the divider's 2-pixel
 * height without taking room in the layout. event() places the glow again on every move, resize,
 * show or parent change and hides it along with the divider. Both widgets paint horizontal
 * gradients of the theme's primary colour that peak in the middle.
 */
#include "widgets/common/app_bar_divider.h"
#include "ui/screen_context.h"

#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The glow under the line, a sibling of the divider so it may extend below it.
class DividerGlow : public QWidget {
public:
    explicit DividerGlow(AppBarDivider* divider)
        : divider(divider)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("appBarDividerGlow"));
    }

    AppBarDivider* divider;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // An empty size would give a null image, so nothing is painted.
        if (width() <= 0 || height() <= 0)
            return;
        const QColor primary = ScreenContext::theme(divider).colorScheme.primary;
        // Built apart and then laid over what is below: strongest under the
        // middle of the line, fading sideways and downwards.
        QImage glow(size(), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            QLinearGradient across(0, 0, width(), 0);
            across.setColorAt(0.0, atOpacity(primary, 0.0));
            across.setColorAt(0.5, atOpacity(primary, 0.2));
            across.setColorAt(1.0, atOpacity(primary, 0.0));
            g.fillRect(rect(), across);
            QLinearGradient down(0, 0, 0, height());
            down.setColorAt(0.0, QColor(0, 0, 0, 0));
            down.setColorAt(1.0, QColor(0, 0, 0, 255));
            // DestinationOut erases the glow by the second gradient's alpha, from none at the top
            // to all at the bottom, so the glow fades downwards.
            g.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            g.fillRect(rect(), down);
        }
        QPainter p(this);
        p.drawImage(0, 0, glow);
    }
};

} // namespace

AppBarDivider::AppBarDivider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AppBarDivider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

// The glow belongs to the parent, not the divider, so it is deleted here; the QPointer is null if
// the parent already deleted it.
AppBarDivider::~AppBarDivider() { delete m_glow; }

void AppBarDivider::paintEvent(QPaintEvent*)
{
    const QColor primary = ScreenContext::theme(this).colorScheme.primary;
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0.0, atOpacity(primary, 0.0));
    g.setColorAt(0.5, atOpacity(primary, 0.4));
    g.setColorAt(1.0, atOpacity(primary, 0.0));
    p.fillRect(rect(), g);
}

bool AppBarDivider::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    // A parent change moves the glow to the new parent.
    case QEvent::ParentChange:
        placeGlow();
        break;
    case QEvent::Hide:
        if (m_glow)
            m_glow->hide();
        break;
    // The theme colour may have changed, so both the line and the glow repaint.
    case QEvent::PaletteChange:
        update();
        if (m_glow)
            m_glow->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void AppBarDivider::placeGlow()
{
    QWidget* host = parentWidget();
    if (!host) {
        // With no parent there is nowhere to put the glow; deleting it also clears the QPointer.
        delete m_glow;
        return;
    }
    // A glow left under an old parent is deleted and made again for the current one.
    if (m_glow && m_glow->parentWidget() != host)
        delete m_glow;
    if (!m_glow)
        m_glow = new DividerGlow(this);
    if (m_glow->parentWidget() != host)
        m_glow->setParent(host);
    // Lies right under the divider, with the same x and width, starting at its bottom edge and 6
    // pixels tall.
    m_glow->setGeometry(x(), y() + height(), width(), kGlowHeight);
    if (isVisible()) {
        m_glow->show();
        // Raised so it draws over the siblings that follow the divider.
        m_glow->raise();
    }
}
