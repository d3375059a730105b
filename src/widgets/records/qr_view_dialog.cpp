/*
 * Shows a QR image enlarged on a white rounded card, with a close button under it, over a dark
 * barrier that a tap dismisses. showQrFullScreen is the entry point: it ignores empty data and
 * contexts with no OverlayHost, and hands a new dialog to the host. The image side follows the
 * window's current size. Layout and painting both recompute it through imageSide instead of
 * storing it. The close button and Escape both ask the host to close the dialog.
 */
#include "widgets/records/qr_view_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

namespace {
constexpr int kViewPadding = 20;
constexpr int kViewButtonHeight = 40;
constexpr int kViewSpace = 16;
} // namespace

QrViewDialog::QrViewDialog(QByteArray imageBytes, QWidget* window, QWidget* parent)
    : QWidget(parent)
    , m_image(QImage::fromData(imageBytes))
    , m_window(window)
{
    setObjectName(QStringLiteral("qrViewDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(MaterialIcon::icon(MaterialIcon::close, QColor(0, 0, 0, 138), 18));
    close->setText(loc("close"));
    close->setFont(ScreenContext::font(close->font(), 14, 500));
    QPalette pal = close->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 0, 222));
    pal.setColor(QPalette::Button, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    close->setPalette(pal);
    close->setFixedHeight(kViewButtonHeight);
    connect(close, &QToolButton::clicked, this, &QrViewDialog::closeDialog);
    m_close = close;
}

int QrViewDialog::imageSide(QSize window)
{
    // The square is 88 px less than the window's shorter side, kept between 160 and 340. A 600 ×
    // 500 window gives 412, capped to 340; a 200 × 300 window gives 112, raised to 160.
    return std::clamp(std::min(window.width(), window.height()) - 88, 160, 340);
}

// Without a window a 400 × 400 size is assumed, which gives 312.
int QrViewDialog::imageSide() const { return imageSide(m_window ? m_window->size() : QSize(400, 400)); }

QSize QrViewDialog::sizeHint() const
{
    const int side = imageSide();
    // 20 px padding around the square, then 16 px of space and the 40 px button: a 340 side gives
    // 380 × 436.
    return {side + 2 * kViewPadding, side + kViewSpace + kViewButtonHeight + 2 * kViewPadding};
}

void QrViewDialog::resizeEvent(QResizeEvent*)
{
    // The button sits under the square of the size the window gives now.
    const QSize button = m_close->sizeHint();
    m_close->setGeometry((width() - button.width()) / 2, kViewPadding + imageSide() + kViewSpace, button.width(),
                         kViewButtonHeight);
}

void QrViewDialog::paintEvent(QPaintEvent*)
{
    const int side = imageSide();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
    if (m_image.isNull())
        return;
    const QRectF square((width() - side) / 2.0, kViewPadding, side, side);
    // The image is scaled to fit the square with its aspect ratio kept, and centred in it.
    QSizeF fit = QSizeF(m_image.size()).scaled(square.size(), Qt::KeepAspectRatio);
    const QRectF target(square.center().x() - fit.width() / 2, square.center().y() - fit.height() / 2, fit.width(),
                        fit.height());
    // Smoothing is turned off so the enlarged modules keep hard edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, m_image);
}

void QrViewDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeDialog();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QrViewDialog::closeDialog()
{
    // Outside a host the dialog cannot close itself, and the call does nothing.
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
}

void showQrFullScreen(QWidget* context, const QByteArray& imageBytes)
{
    if (imageBytes.isEmpty())
        return;
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return;
    OverlayHost::Options o;
    o.barrierColor = QColor(0, 0, 0, 0xDD);
    o.barrierDismissible = true;
    o.alignment = Qt::AlignCenter;
    o.margins = QMargins(24, 24, 24, 24);
    // The dialog is made with no parent and handed to the host, which shows it over the window.
    host->showAndForget(new QrViewDialog(imageBytes, host->window()), o);
}
