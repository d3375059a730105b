// The card list: painted cards in a long list, thumbnails decoded once, the
// slide pane in both writing directions, the menu and the Delete key.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "support/png_bytes.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "ui/screen_context.h"
#include "widgets/records/qr_card_list.h"

namespace lumora_test_gui_records_card_list {

QByteArray pngOf(QColor color, QSize size = QSize(64, 64))
{
    return solidPng(size, color, QImage::Format_RGB32);
}

class CardListTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        AppLocalizations::selectTable(QStringLiteral("en"));
        UiWindowTest::SetUp();
        list = new QRCardList(home);
        list->setGeometry(0, 0, 480, 500);
        list->show();
        QCoreApplication::processEvents();
    }

    QRCard card(int i, QByteArray image = {})
    {
        QRCard c;
        c.key = QStringLiteral("code_%1").arg(i);
        c.imageBytes = image;
        c.title = QStringLiteral("Entry %1").arg(i);
        c.typeLabel = QStringLiteral("URL");
        c.typeColor = QColor(0xE5, 0x39, 0x35);
        c.typeIcon = MaterialIcon::glyph(MaterialIcon::link);
        c.dateText = QStringLiteral("14/12/2026");
        c.onTap = [this, i] { calls << QStringLiteral("tap %1").arg(i); };
        c.onView = [this, i] { calls << QStringLiteral("view %1").arg(i); };
        c.onDownload = [this, i] { calls << QStringLiteral("download %1").arg(i); };
        c.onDelete = [this, i] { calls << QStringLiteral("delete %1").arg(i); };
        return c;
    }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QWidget* vp = list->viewport();
        QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }

    void drag(int row, int dx)
    {
        const QPoint start = list->cardRect(row).center();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step)
            send(QEvent::MouseMove, start + QPoint(dx * step / 10, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
    }

    QRCardList* list = nullptr;
    QStringList calls;
};

TEST_F(CardListTest, ThousandEntriesDecodeOnlyTheVisibleThumbnailsOnce)
{
    QList<QRCard> cards;
    const QByteArray png = pngOf(QColor(0x12, 0x34, 0x56), QSize(300, 200));
    for (int i = 0; i < 1000; ++i)
        cards << card(i, png);
    list->setCards(cards);
    QSignalSpy ready(list, &QRCardList::thumbnailReady);
    list->viewport()->repaint();
    const int perScreen = list->viewport()->height() / (QRCard::kHeight + QRCardList::kGap) + 1;
    EXPECT_GT(list->thumbnailDecodeCount(), 0);
    EXPECT_LE(list->thumbnailDecodeCount(), perScreen);
    const int decoded = list->thumbnailDecodeCount();
    LUMORA_WAIT_EQ(ready.count(), decoded);

    // Painted again: no decode again; the thumbnail is the image, cut square at card size.
    list->viewport()->repaint();
    EXPECT_EQ(list->thumbnailDecodeCount(), decoded);
    const QImage* image = nullptr;
    EXPECT_EQ(list->thumbnailState(0, &image), QRCard::Thumb::image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), image->height());
    EXPECT_EQ(image->width(), int(std::ceil(QRCard::kThumbSide * list->devicePixelRatioF())));
    EXPECT_EQ(image->pixelColor(image->width() / 2, image->height() / 2), QColor(0x12, 0x34, 0x56));

    // The same entries handed again keep their thumbnails.
    list->setCards(cards);
    list->viewport()->repaint();
    EXPECT_EQ(list->thumbnailDecodeCount(), decoded);

    // Scrolled to the end: only the rows now on screen are decoded.
    list->scrollToBottom();
    list->viewport()->repaint();
    EXPECT_LE(list->thumbnailDecodeCount(), decoded + perScreen);
}

// A code saved with no background is transparent in its file; its thumbnail sits on a
// white plate, so it stays visible on a dark card.
TEST_F(CardListTest, ATransparentCodeThumbnailSitsOnALightPlate)
{
    QImage clear(120, 120, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            clear.setPixel(x, y, 0xFF000000u);
    const QByteArray png = pngBytes(clear);
    ASSERT_FALSE(png.isEmpty());
    list->setCards({card(0, png)});
    QSignalSpy ready(list, &QRCardList::thumbnailReady);
    list->viewport()->repaint();
    LUMORA_WAIT_EQ(ready.count(), 1);
    const QImage* image = nullptr;
    ASSERT_EQ(list->thumbnailState(0, &image), QRCard::Thumb::image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(image->pixel(image->width() / 2, image->height() / 2), 0xFF000000u);
}

TEST_F(CardListTest, CardWithoutImageShowsTheTypeTile)
{
    QList<QRCard> cards{card(0), card(1, QByteArray("not an image")), card(2, pngOf(Qt::blue))};
    list->setCards(cards);
    QSignalSpy ready(list, &QRCardList::thumbnailReady);
    list->viewport()->repaint();
    LUMORA_WAIT_EQ(ready.count(), 2);
    const QImage* image = nullptr;
    EXPECT_EQ(list->thumbnailState(0, &image), QRCard::Thumb::typeTile);
    EXPECT_EQ(list->thumbnailState(1, &image), QRCard::Thumb::typeTile) << "undecodable bytes";
    EXPECT_EQ(list->thumbnailState(2, &image), QRCard::Thumb::image);

    // The tile is the type colour, faint, over the card; the image card shows the image.
    const QImage shot = list->viewport()->grab().toImage();
    const QColor surface = ScreenContext::theme(list).colorScheme.surface;
    auto thumbPixel = [&](int row) {
        const QRect box = list->cardRect(row);
        return shot.pixelColor(box.left() + QRCard::kPadding + 4, box.top() + QRCard::kPadding + 6);
    };
    const QColor tile = thumbPixel(0);
    EXPECT_NE(tile, surface);
    EXPECT_GT(tile.red() - tile.blue(), 8) << "a red tint";
    EXPECT_LT(tile.red() - tile.blue(), 60) << "a faint one";
    EXPECT_EQ(thumbPixel(2), QColor(Qt::blue));
}

// Dragging towards the start edge opens the pane at the end edge; the layout
// direction mirrors both.
class CardSlideTest : public CardListTest, public ::testing::WithParamInterface<Qt::LayoutDirection> { };

TEST_P(CardSlideTest, DragTowardsTheStartRevealsTheActionsAtTheEnd)
{
    const bool rtl = GetParam() == Qt::RightToLeft;
    list->setLayoutDirection(GetParam());
    QList<QRCard> cards;
    for (int i = 0; i < 30; ++i)
        cards << card(i);
    list->setCards(cards);
    QCoreApplication::processEvents();
    const int towardsStart = rtl ? 200 : -200;

    // Towards the end: nothing opens, and no tap.
    drag(1, -towardsStart);
    EXPECT_EQ(list->openRow(), -1);

    drag(1, towardsStart);
    LUMORA_WAIT_UNTIL(list->isSettled());
    EXPECT_EQ(list->openRow(), 1);
    EXPECT_DOUBLE_EQ(list->slideOffset(), list->actionExtent());
    EXPECT_NEAR(list->actionExtent(), list->cardRect(1).width() * 0.75, 1.0);
    const QRect box = list->cardRect(1);
    const QRect pane = list->actionPane()->geometry();
    EXPECT_TRUE(list->actionPane()->isVisible());
    if (rtl)
        EXPECT_EQ(pane.left(), box.left());
    else
        EXPECT_EQ(pane.right(), box.right());
    EXPECT_NEAR(pane.width(), list->actionExtent(), 1.0);
    // View stands at the start side of the pane, Delete at the end.
    const int viewX = list->actionButton(QRCardList::Action::view)->geometry().center().x();
    const int deleteX = list->actionButton(QRCardList::Action::remove)->geometry().center().x();
    EXPECT_EQ(viewX < deleteX, !rtl);
    EXPECT_TRUE(calls.isEmpty());

    // An action closes the pane and calls its entry's callback.
    QAbstractButton* del = list->actionButton(QRCardList::Action::remove);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("delete 1")});
    LUMORA_WAIT_EQ(list->openRow(), -1);

    // Scrolling closes an open pane.
    list->openActions(2, false);
    EXPECT_EQ(list->openRow(), 2);
    list->verticalScrollBar()->setValue(40);
    LUMORA_WAIT_EQ(list->openRow(), -1);
    EXPECT_FALSE(list->actionPane()->isVisible());

    // A short drag falls back: no row was open before it, so the wait is for
    // its slide to end.
    drag(3, towardsStart / 10);
    LUMORA_WAIT_UNTIL(list->isSettled());
    EXPECT_EQ(list->openRow(), -1);
    EXPECT_FALSE(list->actionPane()->isVisible());

    // A plain click taps.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cardRect(4).center());
    EXPECT_EQ(calls.last(), QStringLiteral("tap 4"));
}

INSTANTIATE_TEST_SUITE_P(Directions, CardSlideTest, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const ::testing::TestParamInfo<Qt::LayoutDirection>& info) {
                             return info.param == Qt::RightToLeft ? std::string("RightToLeft")
                                                                  : std::string("LeftToRight");
                         });

TEST_F(CardListTest, MenuAndDeleteKeyReachTheSameActions)
{
    QList<QRCard> cards;
    for (int i = 0; i < 5; ++i)
        cards << card(i);
    list->setCards(cards);

    // Right click on a card.
    const QPoint at = list->cardRect(3).center();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &mouse);
    ASSERT_NE(list->contextMenu(), nullptr);
    const QList<QAction*> actions = list->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("View"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Download"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Delete"));
    actions[0]->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("view 3"));
    list->contextMenu()->close();

    // The Menu key opens it for the current entry.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list, &key);
    ASSERT_NE(list->contextMenu(), nullptr);
    list->contextMenu()->actions().at(1)->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("download 1"));
    list->contextMenu()->close();

    // Delete deletes the current entry.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(calls.last(), QStringLiteral("delete 2"));
}

} // namespace lumora_test_gui_records_card_list
