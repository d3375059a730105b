// The code position screen: its range, dragging, the slider and what it returns.
#include <QSlider>
#include <gtest/gtest.h>

#include "creator_page.h"
#include "qr/render/image_codec.h"
#include "screens/create/smart_qr_position_screen.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "ui/keyboard_navigation.h"
#include "ui/overlay_host.h"
#include "widgets/common/screen_title_bar.h"

namespace lumora_test_gui_creator_position {

// A solid PNG of the given size, used as the background; its size is also passed to the screen as
// the picture's size.
QByteArray picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0xA0, 0xC0));
    return ImageCodec::encodePng(image);
}

// A 64-pixel square black PNG handed to the screen as the code image.
QByteArray code()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    return ImageCodec::encodePng(image);
}

class PositionScreen : public CreatorPageTest {
protected:
    SmartQRPositionScreen* open(QSize size, QPointF offset, double scale)
    {
        auto* page = new SmartQRPositionScreen(picture(size), code(), offset, scale, size);
        QCoro::Task<QVariant> pushed = nav->push(page);
        // keepResult stores the value the pushed page finishes with into result, which the confirm
        // test then waits on.
        result = std::make_shared<Pending<QVariant>>();
        keepResult(std::move(pushed), result);
        QCoreApplication::processEvents();
        return page;
    }
    std::shared_ptr<Pending<QVariant>> result;
};

TEST_F(PositionScreen, ALandscapePictureCapsTheScaleAndADragStopsAtTheEdge)
{
    SmartQRPositionScreen* s = open(QSize(2000, 1000), QPointF(0.5, 0.5), 0.8);
    // The expected cap is the shorter side over the longer: 1000 / 2000 = 0.5, and 5000 by 100
    // below gives 0.02.
    EXPECT_DOUBLE_EQ(s->maxScale(), 0.5);
    EXPECT_DOUBLE_EQ(s->scale(), 0.5) << "a start of 0.8 opens as 0.5";
    EXPECT_EQ(s->slider()->value(), s->slider()->maximum());
    s->setScale(0.25);
    QWidget* area = s->area();
    const QPoint from = s->codeRect().center().toPoint();
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseMove(area, QPoint(area->width() + 500, from.y()));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() + 500, from.y()));
    EXPECT_DOUBLE_EQ(s->codeRect().right(), s->imageRect().right()) << "flush with the picture's edge";
    // At scale 0.25 the code spans a quarter of the picture's width, so, flush with the right
    // edge, its centre lies at 1 − 0.125 = 0.875.
    EXPECT_DOUBLE_EQ(s->position().x(), 0.875);
}

TEST_F(PositionScreen, ConfirmReturnsTheStoredCentreEvenWhereTheDrawingClamps)
{
    SmartQRPositionScreen* s = open(QSize(1000, 1000), QPointF(0.9, 0.5), 0.1);
    s->slider()->setValue(s->slider()->maximum());
    // The slider's maximum is scale 1.0 on this square picture, so the code covers it whole and
    // its drawing is pulled inside the picture from the 0.9 centre.
    EXPECT_DOUBLE_EQ(s->scale(), 1.0);
    EXPECT_DOUBLE_EQ(s->codeRect().left(), s->imageRect().left()) << "drawn inside the picture";
    s->confirm();
    ASSERT_TRUE(QTest::qWaitFor([this] { return result->value.has_value(); }, kEventWaitMs));
    const SmartQRPositionResult r = result->value->value<SmartQRPositionResult>();
    EXPECT_EQ(r.offset, QPointF(0.9, 0.5));
    EXPECT_DOUBLE_EQ(r.scale, 1.0);
}

TEST_F(PositionScreen, AVeryWideStripKeepsAUsableRange)
{
    SmartQRPositionScreen* s = open(QSize(5000, 100), QPointF(0.5, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(s->maxScale(), 0.02);
    EXPECT_LE(s->minScale(), s->maxScale());
    EXPECT_DOUBLE_EQ(s->scale(), 0.02);
    s->dragBy(QPointF(30, 30));
    // Even with almost no range left, a drag must not give NaN or infinite positions.
    EXPECT_TRUE(std::isfinite(s->position().x()) && std::isfinite(s->position().y()));
}

TEST_F(PositionScreen, LeavingByEscKeepsTheCreatorsPlacement)
{
    QRCreatorScreen* c = push();
    c->setState([](QRCreatorState& s) {
        s.positionBgBytes = picture(QSize(400, 300));
        s.bgImageSize = QSize(400, 300);
        s.qrOffset = QPointF(0.3, 0.4);
        s.qrScale = 0.2;
    });
    auto pending = std::make_shared<Pending<bool>>();
    // A coroutine lambda called at once: it runs until openPositionScreen first waits, and marks
    // pending when the screen has closed and the creator has taken its result.
    [](QRCreatorScreen* creator, std::shared_ptr<Pending<bool>> out) -> QCoro::Task<> {
        QCoro::Task<> placing = creator->openPositionScreen(code());
        co_await std::move(placing);
        out->value = true;
    }(c, pending);
    QCoreApplication::processEvents();
    auto* s = qobject_cast<SmartQRPositionScreen*>(nav->top());
    ASSERT_NE(s, nullptr);
    s->dragBy(QPointF(40, 0));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc goes to the window, not to the screen, as a key with no focused control would.
    QCoreApplication::sendEvent(window.get(), &esc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->value.has_value(); }, kEventWaitMs));
    // The drag happened on the screen, yet leaving by Esc hands back nothing, so the creator's
    // placement stays.
    EXPECT_EQ(c->state().qrOffset, QPointF(0.3, 0.4));
    EXPECT_DOUBLE_EQ(c->state().qrScale, 0.2);
}

} // namespace lumora_test_gui_creator_position
