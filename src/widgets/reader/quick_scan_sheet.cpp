/*
 * Shows a scanned result in a rounded sheet at the bottom of the screen. showQuickScanSheet finds
 * the context's overlay host and hands it a QuickSheet. The sheet stacks a drag handle, a scan
 * count row and a QRResultCard in a scroll area, and has its own ScreenMessageArea for the card's
 * messages. Both the card's reset callback and Escape close the sheet through the host. When a
 * shared counter is given, its changes update the row and make the window lay out the overlay
 * again.
 */
#include "widgets/reader/quick_scan_sheet.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/screen_message_area.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/scan_count_row.h"

namespace {

constexpr int kQuickSheetMaxWidth = 640;

// The card of the sheet: drag handle, count row and result card in a
// scrolling column.
class QuickSheet : public QWidget {
public:
    QuickSheet(QWidget* context, const QRResult& result, ValueNotifier<int>* scanCount)
        : m_scanCount(scanCount)
    {
        setObjectName(QStringLiteral("QuickScanSheet"));
        setFocusPolicy(Qt::StrongFocus);
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        m_fill = s.surface;
        m_border = atOpacity(s.primary, 0.20);

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto* body = new QWidget();
        body->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(16, 10, 16, 16);
        column->setSpacing(0);

        auto* handle = new QWidget(body);
        handle->setObjectName(QStringLiteral("dragHandle"));
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                  .arg(ControlStyle::cssColor(atOpacity(s.onSurfaceVariant, 0.4))));
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(14);

        m_countRow = new ScanCountRow(body);
        column->addWidget(m_countRow);
        m_countGap = new QWidget(body);
        m_countGap->setFixedHeight(12);
        column->addWidget(m_countGap);

        // The reset callback may run after the sheet is gone; the QPointer makes it do nothing in
        // that case.
        QPointer<QuickSheet> self(this);
        m_card = new QRResultCard(
            result,
            [self] {
                if (self)
                    if (OverlayHost* host = OverlayHost::of(self))
                        host->close(self);
            },
            0, body);
        column->addWidget(m_card);
        m_scroll->setWidget(body);
        outer->addWidget(m_scroll);
        // The card's messages float over the sheet itself.
        new ScreenMessageArea(this);

        if (m_scanCount)
            connect(m_scanCount, &ValueNotifierBase::changed, this, [this] { refreshCount(); });
        refreshCount();
    }

    QSize sizeHint() const override { return QSize(kQuickSheetMaxWidth, heightForWidth(kQuickSheetMaxWidth)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QLayout* column = m_scroll->widget()->layout();
        // The height is the content height plus 2 px, capped at 90% of the parent window's height.
        // For example, content of 800 px in a 700 px window gives 630, and the scroll area scrolls
        // the rest.
        const int content =
            (column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height()) + 2;
        const QWidget* win = parentWidget() ? parentWidget()->window() : nullptr;
        const int cap = win ? int(win->height() * 0.9) : content;
        return std::min(content, cap);
    }

    ScanCountRow* countRow() const { return m_countRow; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rect is inset by half a pixel so the 1 px antialiased border falls fully inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
        p.fillPath(path, m_fill);
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (OverlayHost* host = OverlayHost::of(this))
                host->close(this);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void refreshCount()
    {
        const int count = m_scanCount ? m_scanCount->value() : 0;
        m_countRow->setCount(count);
        // The 12 px gap below the count row is kept only while the count is at least 1.
        m_countGap->setVisible(count >= 1);
        updateGeometry();
        // The host places overlays again when the window asks for a new layout.
        if (QWidget* win = window())
            QCoreApplication::postEvent(win, new QEvent(QEvent::LayoutRequest));
    }

    QPointer<ValueNotifier<int>> m_scanCount;
    QColor m_fill;
    QColor m_border;
    QScrollArea* m_scroll;
    ScanCountRow* m_countRow;
    QWidget* m_countGap;
    QRResultCard* m_card;
};

} // namespace

QCoro::Task<> showQuickScanSheet(QWidget* context, QRResult result, ValueNotifier<int>* scanCount)
{
    // Without an overlay host, nothing is shown and no sheet is created.
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    auto* sheet = new QuickSheet(context, result, scanCount);
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.margins = QMargins(12, 0, 12, 12);
    // The task finishes when the host's show task finishes, and the value it yields is dropped.
    QCoro::Task<QVariant> shown = host->show(sheet, options);
    co_await std::move(shown);
}
