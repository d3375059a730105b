/*
 * Wraps a widget so it accepts desktop drags that carry URLs and shows a painted hint over its
 * whole area while one hovers. On drop, it reads the first local file with an image extension and
 * passes it to the stored callback. dropEvent starts handleDrop, a coroutine that waits first for
 * the file read and then for the callback. The hint is a child outside the layout, kept full size
 * by setHovering and resizeEvent.
 */
#include "widgets/reader/desktop_image_drop_zone.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "platform/platform_image_picker.h"
#include "ui/screen_context.h"

namespace {

// The layer shown while a drag hovers: a tinted frame over the whole zone
// with a pill in its centre. It lets every pointer event through.
class DropHint : public QWidget {
public:
    // Has no system background, so only what paintEvent draws covers the wrapped widget.
    explicit DropHint(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropHint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Theme and text are looked up on every paint, so a theme or language change shows on the
        // next repaint.
        const ThemeData theme = ScreenContext::theme(this);
        const QColor primary = theme.colorScheme.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(primary, 2));
        p.setBrush(atOpacity(primary, 0.08));
        p.drawRoundedRect(frame, 16, 16);

        const QString text = AppLocalizations::translate(QStringLiteral("dropImageHint"));
        QFont font = this->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics fm(font);
        const int iconSize = 22;
        // The text is elided to the width minus 120, but never below 60, e.g. 60 on a zone 150
        // wide.
        const int maxText = std::max(60, width() - 120);
        const QString shown = fm.elidedText(text, Qt::ElideRight, maxText);
        // Left padding 20, icon 22, gap 10, the text's advance and right padding 22. The height
        // adds 12 above and below the taller of icon and text.
        const int pillWidth = 20 + iconSize + 10 + fm.horizontalAdvance(shown) + 22;
        const int pillHeight = std::max(iconSize, fm.height()) + 24;
        const QRectF pill(QPointF((width() - pillWidth) / 2.0, (height() - pillHeight) / 2.0),
                          QSizeF(pillWidth, pillHeight));

        // Soft shadow: a few widening, fading outlines.
        p.setPen(Qt::NoPen);
        for (int i = 6; i >= 1; --i) {
            // Each of the six layers has alpha int(0.15*255/6) = 6. Where they overlap, near the
            // pill, the shadow is darker.
            p.setBrush(QColor(0, 0, 0, int(0.15 * 255 / 6)));
            p.drawRoundedRect(pill.translated(0, 3).adjusted(-i, -i, i, i), 14 + i, 14 + i);
        }
        p.setBrush(theme.colorScheme.surface);
        p.drawRoundedRect(pill, 14, 14);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF iconRect(pill.left() + 20, pill.center().y() - iconSize / 2.0, iconSize, iconSize);
        QRectF textRect(iconRect.right() + 10, pill.top(), pill.width() - 20 - iconSize - 10 - 22 + 2, pill.height());
        // In right-to-left layouts the icon sits inside the right padding and the right-aligned
        // text box ends 10 pixels left of it.
        if (rtl) {
            iconRect.moveRight(pill.right() - 20);
            textRect.moveRight(iconRect.left() - 10);
        }
        MaterialIcon::paint(p, iconRect, MaterialIcon::download, primary, iconSize);
        p.setFont(font);
        p.setPen(theme.colorScheme.onSurface);
        p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }
};

} // namespace

const QStringList& DesktopImageDropZone::extensions()
{
    static const QStringList list{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
    return list;
}

DesktopImageDropZone::DesktopImageDropZone(QWidget* child, OnImage onImage, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_onImage(std::move(onImage))
{
    setObjectName(QStringLiteral("DesktopImageDropZone"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_child)
        column->addWidget(m_child);
    m_hint = new DropHint(this);
    m_hint->hide();
}

bool DesktopImageDropZone::hasImageExtension(const QString& fileName)
{
    // With no dot the whole name is compared, so a file named "png" qualifies. "photo.JPG" yields
    // "jpg".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    return extensions().contains(ext);
}

std::optional<QString> DesktopImageDropZone::firstImagePath(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        // Only the file name is checked, so a dot in a directory name does not count.
        if (hasImageExtension(QFileInfo(path).fileName()))
            return path;
    }
    return std::nullopt;
}

QCoro::Task<> DesktopImageDropZone::handleDrop(QList<QUrl> urls)
{
    const std::optional<QString> path = firstImagePath(urls);
    if (!path)
        co_return;
    // After the suspension, members are read only once the guard confirms the zone still exists.
    QPointer<DesktopImageDropZone> self(this);
    QCoro::Task<std::optional<PlatformImageResult>> reading = PlatformImagePicker::readImageFile(*path);
    std::optional<PlatformImageResult> image = co_await std::move(reading);
    if (!self || !image)
        co_return;
    // Copied so that the callback lives as long as this call even if the zone goes away.
    OnImage onImage = m_onImage;
    if (!onImage)
        co_return;
    // An exception from the callback or from its awaited work is logged and goes no further.
    try {
        QCoro::Task<> handled = onImage(std::move(*image));
        co_await std::move(handled);
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Dropped image could not be handled:" << e.what();
    }
}

void DesktopImageDropZone::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // Geometry is set before showing, and raise puts the hint above the wrapped child.
    m_hint->setGeometry(rect());
    m_hint->setVisible(hovering);
    if (hovering)
        m_hint->raise();
}

void DesktopImageDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag with URLs is accepted, image or not. Extensions are checked only at drop.
    if (event->mimeData() && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setHovering(true);
    }
}

void DesktopImageDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DesktopImageDropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    setHovering(false);
}

void DesktopImageDropZone::dropEvent(QDropEvent* event)
{
    // Hover is cleared first, so the hint hides even when the drop carries no URLs.
    setHovering(false);
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    // The returned task is not awaited here, so the event handler returns without waiting for the
    // read or the callback.
    handleDrop(event->mimeData()->urls());
}

void DesktopImageDropZone::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The hint is outside the layout, so it is resized here to keep covering the zone.
    m_hint->setGeometry(rect());
}
