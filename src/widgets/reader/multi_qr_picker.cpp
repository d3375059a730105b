/*
 * Shows several decoded code texts as a bottom sheet of tappable cards and returns the text the
 * user picks. showMultiQrPicker builds a MultiQrSheet on the window of the nearest overlay host
 * and awaits that host's result. The sheet places its cards in a ChoiceGrid inside a vertical
 * scroll area. A card tap, the cancel button and Escape all call finish, which closes the sheet
 * through the host with the text or a null value. Each card runs its text through QRResultParser
 * to choose an icon, renders its QrThumb into a cached pixmap, and fades in on a timer staggered
 * by its index.
 */
#include "widgets/reader/multi_qr_picker.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "qr/read/qr_result_parser.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/reader/qr_thumb.h"

// The return after the switch handles any value that none of the listed enumerators match, and
// gives it the plain-text icon.
char32_t qrResultTypeGlyph(QRResultType type)
{
    switch (type) {
    case QRResultType::url:
        return MaterialIcon::link;
    case QRResultType::email:
        return MaterialIcon::email;
    case QRResultType::phone:
        return MaterialIcon::phone;
    case QRResultType::wifi:
        return MaterialIcon::wifi;
    case QRResultType::contact:
        return MaterialIcon::contactPage;
    case QRResultType::sms:
        return MaterialIcon::sms;
    case QRResultType::location:
        return MaterialIcon::locationOn;
    case QRResultType::event:
        return MaterialIcon::event;
    case QRResultType::whatsapp:
        return MaterialIcon::chat;
    case QRResultType::telegram:
        return MaterialIcon::send;
    case QRResultType::instagram:
        return MaterialIcon::cameraAlt;
    case QRResultType::facebook:
        return MaterialIcon::facebook;
    case QRResultType::snapchat:
        return MaterialIcon::camera;
    case QRResultType::tiktok:
        return MaterialIcon::musicNote;
    case QRResultType::x:
        return MaterialIcon::close;
    case QRResultType::youtube:
        return MaterialIcon::playCircle;
    case QRResultType::app:
        return MaterialIcon::apps;
    case QRResultType::linkedin:
        return MaterialIcon::workOutline;
    case QRResultType::pinterest:
        return MaterialIcon::pushPin;
    case QRResultType::spotify:
        return MaterialIcon::libraryMusic;
    case QRResultType::reddit:
        return MaterialIcon::forum;
    case QRResultType::discord:
        return MaterialIcon::discord;
    case QRResultType::twitch:
        return MaterialIcon::videogameAsset;
    case QRResultType::threads:
        return MaterialIcon::tag;
    case QRResultType::paypal:
        return MaterialIcon::payments;
    case QRResultType::github:
        return MaterialIcon::code;
    case QRResultType::soundcloud:
        return MaterialIcon::cloud;
    case QRResultType::vimeo:
        return MaterialIcon::videocam;
    case QRResultType::behance:
        return MaterialIcon::brush;
    case QRResultType::dribbble:
        return MaterialIcon::sportsBasketball;
    case QRResultType::medium:
        return MaterialIcon::article;
    case QRResultType::tumblr:
        return MaterialIcon::dynamicFeed;
    case QRResultType::line:
        return MaterialIcon::chatBubbleOutline;
    case QRResultType::signal:
        return MaterialIcon::lockOutline;
    case QRResultType::googleReview:
        return MaterialIcon::starRate;
    case QRResultType::wallet:
        return MaterialIcon::accountBalanceWallet;
    case QRResultType::whatsappShop:
        return MaterialIcon::storefront;
    case QRResultType::text:
        return MaterialIcon::textFields;
    }
    return MaterialIcon::textFields;
}

// Wraps the text to the box width and draws at most two lines. If the layout produces a third
// line, the second line is elided instead. The paragraph direction comes from the text itself,
// while `dir` (the widget's direction) chooses which edge the lines align to.
void drawCodeTextLines(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                       Qt::LayoutDirection dir)
{
    const QFontMetricsF fm(font);
    const Qt::LayoutDirection own = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(own);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    QList<QPair<int, int>> lines;
    // A third line is laid out only to learn whether more text follows the second. It is never
    // drawn.
    for (int i = 0; i < 3; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const int shownLines = int(std::min<qsizetype>(lines.size(), 2));
    p.save();
    p.setLayoutDirection(own);
    // AlignAbsolute makes AlignRight mean the physical right edge even though the painter's layout
    // direction was just switched to the text's own direction.
    const Qt::Alignment side = Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    for (int i = 0; i < shownLines; ++i) {
        QString part = text.mid(lines[i].first, lines[i].second);
        if (i == 1 && lines.size() > 2)
            part = fm.elidedText(text.mid(lines[i].first), Qt::ElideRight, box.width());
        // Trimming removes the space that wrapping at a word boundary leaves at the end of a line.
        part = part.trimmed();
        p.drawText(QRectF(box.left(), box.top() + y, box.width(), fm.height()), Qt::AlignVCenter | side, part);
        // Each line's box is one font height tall, and lines are advanced by the font's line
        // spacing.
        y += fm.lineSpacing();
    }
    p.restore();
}

namespace {

constexpr int kCellMaxWidth = 190;
constexpr int kCellSpacing = 12;
// Cells are taller than they are wide. A cell 184 wide is about 224 tall.
constexpr double kCellAspect = 0.82; // width / height
constexpr int kSheetMaxWidth = 640;

// One decoded text as a card: a white box with the code's thumbnail, then the
// type icon beside the trimmed text. It appears with a short fade and scale,
// staggered by its position in the grid.
class QrChoiceCard : public QWidget {
public:
    // The text is parsed once, here, to choose the type icon. Painting only reuses m_glyph.
    QrChoiceCard(int index, QString text, std::function<void(const QString&)> onTap, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_onTap(std::move(onTap))
        , m_glyph(qrResultTypeGlyph(QRResultParser::parse(m_text).type))
    {
        setObjectName(QStringLiteral("qrChoiceCard"));
        setProperty("codeText", m_text);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        m_thumb = new QrThumb(m_text, Qt::black, this);
        // The thumbnail widget stays hidden. It is only used as a source that paintEvent renders
        // into m_thumbCache.
        m_thumb->hide();
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(kAppearMs);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toDouble();
            update();
        });
        // Each card starts 55 ms after the one before it, capped at 400 ms. For example, card 3
        // waits 165 ms, card 7 waits 385 ms, and card 8 onward would be 440 ms or more, so they
        // wait 400 ms.
        const int delay = std::min(index * kStaggerMs, kMaxDelayMs);
        QPointer<QrChoiceCard> self(this);
        QTimer::singleShot(delay, this, [self] {
            if (self)
                self->m_animation->start();
        });
    }

    static constexpr int kAppearMs = 320;
    static constexpr int kStaggerMs = 55;
    static constexpr int kMaxDelayMs = 400;

    QString text() const { return m_text; }
    double progress() const { return m_progress; }
    QrThumb* thumb() const { return m_thumb; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeData theme = ScreenContext::theme(this);
        const ColorScheme& cs = theme.colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Opacity follows progress from 0 to 1. The scale goes from 0.88 to 1.0 along an OutBack
        // curve, which overshoots slightly before settling, and is applied around the card's
        // centre.
        p.setOpacity(std::clamp(m_progress, 0.0, 1.0));
        static const QEasingCurve outBack(QEasingCurve::OutBack);
        const double scale = 0.88 + 0.12 * outBack.valueForProgress(m_progress);
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);

        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = atOpacity(cs.surfaceContainerHighest, 0.35);
        // On hover, the card is tinted with the primary colour instead of the surface colour, and
        // enterEvent and leaveEvent trigger the repaint.
        if (underMouse())
            fill = atOpacity(cs.primary, 0.10);
        p.setBrush(fill);
        p.setPen(QPen(atOpacity(cs.outline, 0.18), 1));
        p.drawRoundedRect(card, 16, 16);

        const qreal pad = 10;
        // The white square fits inside the padding and leaves 34 pixels below it for the icon and
        // text row, and is never smaller than 10. For example, a card 189 by 231 gives min(169,
        // 177) = 169.
        const qreal side = std::max<qreal>(10, std::min(card.width() - 2 * pad, card.height() - 2 * pad - 34));
        const QRectF white(card.center().x() - side / 2, card.top() + pad, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(white, 10, 10);
        const QRectF thumbRect = white.adjusted(8, 8, -8, -8);
        const qreal dpr = devicePixelRatioF();
        const QSize thumbPixels = (thumbRect.size() * dpr).toSize();
        // The thumbnail is rendered again only when its size in device pixels changes, after a
        // resize or a change of screen scale. Repaints during the appear animation reuse the
        // pixmap.
        if (m_thumbCache.size() != thumbPixels) {
            m_thumb->resize(thumbRect.size().toSize());
            m_thumbCache = QPixmap(thumbPixels);
            // Setting the device pixel ratio lets the pixmap hold full-resolution pixels yet draw
            // at the logical size of thumbRect.
            m_thumbCache.setDevicePixelRatio(dpr);
            m_thumbCache.fill(Qt::transparent);
            m_thumb->render(&m_thumbCache, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        p.drawPixmap(thumbRect.topLeft(), m_thumbCache);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal rowTop = white.bottom() + 8;
        // The text row reaches down to 2 pixels below the bottom padding line, and is at least 22
        // pixels tall so it always fits the icon square.
        const qreal rowHeight = std::max<qreal>(22, card.bottom() - pad + 2 - rowTop);
        QRectF iconSquare(card.left() + pad, rowTop, 22, 22);
        if (rtl)
            iconSquare.moveRight(card.right() - pad);
        p.setBrush(atOpacity(cs.primary, 0.12));
        p.drawRoundedRect(iconSquare, 6, 6);
        MaterialIcon::paint(p, iconSquare, m_glyph, cs.primary, 13);

        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(cs.onSurface);
        QRectF textBox(iconSquare.right() + 6, rowTop - 1, card.right() - pad - iconSquare.right() - 6, rowHeight);
        // In right-to-left layouts the icon sits at the right padding, and the text box runs from
        // the left padding up to 6 pixels before the icon.
        if (rtl)
            textBox = QRectF(card.left() + pad, rowTop - 1, iconSquare.left() - 6 - card.left() - pad, rowHeight);
        drawCodeTextLines(p, textBox, m_text.trimmed(), f, layoutDirection());
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap fires on release, and only if the pointer is still over the card, so pressing
        // and then dragging off the card does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap(m_text);
    }

    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString m_text;
    std::function<void(const QString&)> m_onTap;
    char32_t m_glyph;
    QrThumb* m_thumb;
    QPixmap m_thumbCache;
    QVariantAnimation* m_animation;
    double m_progress = 0;
};

// The grid of choice cards: cells at most 190 pixels wide, 12 apart, width to
// height 0.82. Its height follows its width.
class ChoiceGrid : public QWidget {
public:
    explicit ChoiceGrid(QWidget* parent)
        : QWidget(parent)
    {
    }

    void addCard(QrChoiceCard* card) { m_cards.append(card); }
    const QList<QrChoiceCard*>& cards() const { return m_cards; }

    // Uses the fewest columns for which no cell is wider than 190. For example, width 576 gives
    // ceil(588 / 202) = 3 columns.
    static int columnsFor(int width)
    {
        return std::max(1, int(std::ceil(double(width + kCellSpacing) / double(kCellMaxWidth + kCellSpacing))));
    }
    static QSizeF cellFor(int width)
    {
        const int cols = columnsFor(width);
        // The width minus the gaps between columns is shared equally. For example, (576 - 24) / 3
        // = 184 wide, and 184 / 0.82 ≈ 224.4 tall.
        const double w = double(width - (cols - 1) * kCellSpacing) / cols;
        return QSizeF(w, w / kCellAspect);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (m_cards.isEmpty())
            return 0;
        const int cols = columnsFor(width);
        const int rows = int((m_cards.size() + cols - 1) / cols);
        // Rows are counted by rounding the division up. For example, 5 cards in 3 columns make 2
        // rows: 2 × 224.4 + 12 = 460.8, rounded up to 461.
        return int(std::ceil(rows * cellFor(width).height() + (rows - 1) * kCellSpacing));
    }
    QSize sizeHint() const override { return QSize(kCellMaxWidth * 3, heightForWidth(kCellMaxWidth * 3)); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The cards are positioned by hand, and only here, so their geometry follows each resize
        // of the grid.
        const int cols = columnsFor(width());
        const QSizeF cell = cellFor(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / cols;
            int col = i % cols;
            // In right-to-left layouts the column index is mirrored, so the first card sits in the
            // rightmost cell.
            if (rtl)
                col = cols - 1 - col;
            m_cards[i]->setGeometry(QRectF(col * (cell.width() + kCellSpacing), row * (cell.height() + kCellSpacing),
                                           cell.width(), cell.height())
                                        .toRect());
        }
    }

private:
    QList<QrChoiceCard*> m_cards;
};

// The sheet: header, scrolling grid and a cancel button on a rounded card.
class MultiQrSheet : public QWidget {
public:
    MultiQrSheet(const QStringList& codes, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("MultiQrSheet"));
        setFocusPolicy(Qt::StrongFocus);
        // The theme is read from the parent, because the sheet is not yet part of a shown window.
        const ThemeData theme = ScreenContext::theme(parent);
        const ColorScheme& cs = theme.colorScheme;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);

        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("multiQrHeader"));
        auto* headerColumn = new QVBoxLayout(m_header);
        headerColumn->setContentsMargins(20, 10, 20, 16);
        headerColumn->setSpacing(12);
        auto* handle = new QWidget(m_header);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                  .arg(atOpacity(cs.onSurfaceVariant, 0.4).name(QColor::HexArgb)));
        headerColumn->addWidget(handle, 0, Qt::AlignHCenter);
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        auto* icon = new QLabel(m_header);
        icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::qrCodeScanner, cs.primary, 28, devicePixelRatioF()));
        icon->setFixedSize(44, 44);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                .arg(atOpacity(cs.primary, 0.12).name(QColor::HexArgb)));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = new QLabel(AppLocalizations::translate(QStringLiteral("multiQrFoundTitle")), m_header);
        m_title->setObjectName(QStringLiteral("multiQrTitle"));
        m_title->setWordWrap(true);
        m_title->setStyleSheet(
            QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(cs.onSurface.name()));
        m_desc = new QLabel(AppLocalizations::translateParams(QStringLiteral("multiQrFoundDesc"),
                                                              {{QStringLiteral("count"), int(codes.size())}}),
                            m_header);
        m_desc->setObjectName(QStringLiteral("multiQrDesc"));
        m_desc->setWordWrap(true);
        m_desc->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(cs.onSurfaceVariant.name()));
        texts->addWidget(m_title);
        texts->addWidget(m_desc);
        row->addLayout(texts, 1);
        headerColumn->addLayout(row);
        column->addWidget(m_header);

        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("multiQrScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        // Horizontal scrolling is turned off, so the grid has to fit the viewport width and only
        // scrolls vertically.
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        auto* holder = new QWidget();
        holder->setAutoFillBackground(false);
        auto* holderLayout = new QVBoxLayout(holder);
        // These 16-pixel side margins are why heightForWidth gives the grid 32 pixels less than
        // the sheet's width.
        holderLayout->setContentsMargins(16, 14, 16, 14);
        m_grid = new ChoiceGrid(holder);
        holderLayout->addWidget(m_grid);
        m_scroll->setWidget(holder);
        column->addWidget(m_scroll, 1);

        for (int i = 0; i < codes.size(); ++i) {
            auto* card = new QrChoiceCard(
                i, codes[i], [this](const QString& text) { finish(text); }, m_grid);
            m_grid->addCard(card);
        }

        m_cancel = new QPushButton(AppLocalizations::translate(QStringLiteral("cancel")), this);
        m_cancel->setObjectName(QStringLiteral("multiQrCancel"));
        m_cancel->setCursor(Qt::PointingHandCursor);
        m_cancel->setMinimumHeight(44);
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                               " border-radius: 22px; font-weight: 600; font-size: 14px; }"
                                               "QPushButton:hover { background: %3; }")
                                    .arg(cs.primary.name(), atOpacity(cs.outline, 0.5).name(QColor::HexArgb),
                                         atOpacity(cs.primary, 0.08).name(QColor::HexArgb)));
        // Cancel closes the sheet with no text, which showMultiQrPicker turns into std::nullopt.
        connect(m_cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
        auto* cancelRow = new QHBoxLayout();
        cancelRow->setContentsMargins(16, 4, 16, 0);
        cancelRow->addWidget(m_cancel);
        column->addLayout(cancelRow);
    }

    QSize sizeHint() const override { return QSize(kSheetMaxWidth, heightForWidth(kSheetMaxWidth)); }
    bool hasHeightForWidth() const override { return true; }
    // Adds the header, the holder's 14 + 14 margins, the grid, the cancel row's 4-pixel top
    // margin, the cancel button, the 16-pixel bottom margin and 4 more pixels. The total is capped
    // at 82 % of the enclosing window's height; for example, a window 800 tall allows at most 656.
    int heightForWidth(int width) const override
    {
        const int gridWidth = std::max(1, width - 32);
        const int headerHeight =
            m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
        const int content =
            headerHeight + 28 + m_grid->heightForWidth(gridWidth) + 4 + m_cancel->sizeHint().height() + 16 + 4;
        // Without a parent there is no window to cap against, so the cap equals the content height
        // and has no effect.
        const QWidget* win = parentWidget() ? parentWidget()->window() : nullptr;
        const int cap = win ? int(win->height() * 0.82) : content;
        return std::min(content, cap);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeData theme = ScreenContext::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The rounded shape is filled first and then set as the clip, so the header gradient
        // cannot spill past the 24-pixel corners.
        shape.addRoundedRect(QRectF(rect()), 24, 24);
        p.fillPath(shape, theme.colorScheme.surface);
        p.setClipPath(shape);
        QLinearGradient header(QPointF(0, 0), QPointF(width(), m_header->height()));
        header.setColorAt(0, atOpacity(theme.colorScheme.primary, 0.16));
        header.setColorAt(1, atOpacity(theme.colorScheme.secondary, 0.06));
        // The gradient runs diagonally across the header, ending at its bottom edge.
        p.fillRect(QRectF(0, 0, width(), m_header->geometry().bottom() + 1), header);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            finish(std::nullopt);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Closes the sheet through the overlay host that shows it.
    void finish(std::optional<QString> text)
    {
        // If no overlay host can be found, finish does nothing and the sheet stays open.
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this, text ? QVariant(*text) : QVariant());
    }

    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_desc;
    QScrollArea* m_scroll;
    ChoiceGrid* m_grid;
    QPushButton* m_cancel;
};

} // namespace

// Returns std::nullopt at once when the context has no overlay host. Otherwise the sheet is
// parented to the host's window and shown at the bottom centre with 16-pixel margins.
QCoro::Task<std::optional<QString>> showMultiQrPicker(QWidget* context, QStringList codes)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto* sheet = new MultiQrSheet(codes, host->window());
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.margins = QMargins(16, 16, 16, 16);
    QCoro::Task<QVariant> shown = host->show(sheet, options);
    const QVariant result = co_await std::move(shown);
    // A null or invalid result means the sheet was cancelled. Any other value is the chosen card's
    // text.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toString();
}
