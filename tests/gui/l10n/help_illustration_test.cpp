// The help pictures, read back from their pixels: which picture a topic gets,
// where its pieces lie in either reading direction, and which colours follow
// the theme.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <optional>

#include "core/theme/base_theme.h"
#include "widgets/help/help_illustration.h"
#include "widgets/help/help_illustration_pieces.h"

namespace lumora_test_gui_l10n_help_illustration_test {

namespace {

using Picture = HelpIllustration::Picture;

ThemeData themeOf(bool dark) { return BaseTheme::buildTheme(ColorScheme::fromSeed(0xFF2196F3, dark)); }

// The bounding box of the pixels that `match` accepts.
template <typename Match>
std::optional<QRect> boundsOf(const QImage& image, Match match)
{
    // The box stays empty when no pixel matches, so callers can `ASSERT_TRUE` on it before reading
    // it. Each match grows the box by a 1×1 rect, over a full scan of every pixel.
    std::optional<QRect> box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y)))
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
    return box;
}

// Only red, green and blue are compared within `tolerance`. Of the alphas, only `a`'s is checked,
// and it must be nearly opaque, so half-covered edge pixels never count.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() >= 250;
}

// Only exactly opaque white matches; blended edge pixels fail, so the box covers the solid white
// area.
bool pureWhite(const QColor& c) { return c.rgba() == 0xFFFFFFFFu; }

QImage render(const QString& id, bool dark, bool rtl, int width = 320)
{
    // Converting to ARGB32 lets `pixelColor`, `pixel` and `QImage` equality compare every render
    // in one pixel format; the theme is rebuilt on each call, so light and dark renders stay
    // independent.
    return HelpIllustration::render(id, themeOf(dark), rtl, width, 1.0).convertToFormat(QImage::Format_ARGB32);
}

TEST(HelpIllustrationTest, EachTopicGetsItsPictureAndEveryOtherIdThePlainCode)
{
    const std::vector<std::pair<const char*, Picture>> cases = {
        {"create", Picture::create},
        {"design", Picture::design},
        {"templates", Picture::templates},
        {"reader", Picture::reader},
        {"screenScan", Picture::screenScan},
        {"tiles", Picture::screenScan},
        {"records", Picture::records},
        {"share", Picture::share},
        {"shareImage", Picture::share},
        {"settings", Picture::settings},
        {"smartAccount", Picture::smartAccount},
        {"tracking", Picture::tracking},
        {"team", Picture::team},
        {"analytics", Picture::analytics},
        {"proCodes", Picture::plainCode},
        {"proPrivacy", Picture::plainCode},
        {"proLimits", Picture::plainCode},
        {"proWallet", Picture::plainCode},
        {"proSeat", Picture::plainCode},
        {"", Picture::plainCode},
        {"Create", Picture::plainCode},
    };
    // Streaming `id` names the failing case. The empty id and the capitalised "Create" show that
    // matching is exact and that anything unknown falls back to `plainCode`.
    for (const auto& [id, picture] : cases)
        EXPECT_EQ(HelpIllustration::pictureFor(QString::fromLatin1(id)), picture) << id;
}

TEST(HelpIllustrationTest, ThePlainCodeIsAWhiteTileOf84CentredInTheFrame)
{
    const QImage proCodes = render(QStringLiteral("proCodes"), false, false);
    // `QImage` equality is pixel by pixel, so an unknown id draws exactly what `proCodes` draws.
    EXPECT_EQ(proCodes, render(QStringLiteral("no such topic"), false, false));
    ASSERT_EQ(proCodes.height(), HelpIllustration::kFrameHeight);
    const auto tile = boundsOf(proCodes, pureWhite);
    ASSERT_TRUE(tile);
    EXPECT_NEAR(tile->width(), 84, 3);
    EXPECT_NEAR(tile->height(), 84, 3);
    // At the default width of 320 the frame's horizontal centre is 160.
    EXPECT_NEAR(tile->center().x(), 160, 2);
    EXPECT_NEAR(tile->center().y(), 65, 2);
}

TEST(HelpIllustrationTest, FakeCodesInTheTextColourFollowTheThemeAndAccentsStay)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ThemeData theme = themeOf(dark);
        const QImage image = render(QStringLiteral("proCodes"), dark, false);
        // A point on the left side of the top-left finder frame, which is
        // stroked in the full colour.
        const double inner = 84 - 2 * (1 + 0.08 * 84);
        const double a = inner / 9;
        const QPointF origin(160 - 42 + 1 + 0.08 * 84, 65 - 42 + 1 + 0.08 * 84);
        // (125.72 + 2.29, 30.72 + 11.43) rounds to the probe pixel (128, 42).
        const QPoint probe = (origin + QPointF(0.3 * a, 1.5 * a)).toPoint();
        EXPECT_TRUE(near(image.pixelColor(probe), theme.colorScheme.onSurface))
            << image.pixelColor(probe).name().toStdString() << " vs "
            << theme.colorScheme.onSurface.name().toStdString();

        // The design picture's code keeps its deep purple in both themes.
        const QImage design = render(QStringLiteral("design"), dark, false);
        // A non-empty box means at least one pixel lies within 3 of the fixed purple.
        EXPECT_TRUE(boundsOf(design, [](const QColor& c) { return near(c, QColor(0xFF673AB7u), 3); }));
    }
    // Light and dark renders must differ, or the theme check above would prove nothing.
    EXPECT_NE(render(QStringLiteral("proCodes"), false, false), render(QStringLiteral("proCodes"), true, false));
}

TEST(HelpIllustrationTest, RowsRunFromTheReadingStartAndTheArrowPointsTowardsTheEnd)
{
    for (const char* id : {"create", "share"}) {
        // The pure-white box is the code tile; each picture is rendered in both directions.
        const auto ltr = boundsOf(render(QString::fromLatin1(id), false, false), pureWhite);
        const auto rtl = boundsOf(render(QString::fromLatin1(id), false, true), pureWhite);
        ASSERT_TRUE(ltr && rtl) << id;
        // The code is made last in the create picture and first in the share picture.
        if (QByteArray(id) == "create") {
            EXPECT_GT(ltr->center().x(), 160) << id;
            EXPECT_LT(rtl->center().x(), 160) << id;
        } else {
            EXPECT_LT(ltr->center().x(), 160) << id;
            EXPECT_GT(rtl->center().x(), 160) << id;
        }
        // The tile's offset from the centre is the same in both directions within 2 px, so right
        // to left mirrors its place exactly.
        EXPECT_NEAR(ltr->center().x() - 160, 160 - rtl->center().x(), 2) << id;
    }

    // The right-to-left arrow is the left-to-right one turned round.
    auto arrowImage = [](bool rtl) {
        // Every colour is fixed and only the direction flag changes between the two arrows.
        help_pictures::PictureColors colors{Qt::black, Qt::black, Qt::white, Qt::black, Qt::gray, rtl};
        const help_pictures::Piece arrow = help_pictures::arrow(colors);
        // The image is sized to the piece and painted on white, so both arrows fill identical
        // canvases.
        QImage image(arrow.size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        arrow.paint(p, QRectF(QPointF(0, 0), arrow.size));
        p.end();
        return image;
    };
    auto difference = [](const QImage& a, const QImage& b) {
        long sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum;
    };
    const QImage forward = arrowImage(false);
    const QImage back = arrowImage(true);
    const long unlike = difference(forward, back);
    // Over 2000 shows the arrow is not symmetric; without that, the mirror check would pass
    // trivially.
    EXPECT_GT(unlike, 2000);
    // `mirrored(true, false)` flips left to right. The quarter margin allows for anti-aliasing
    // that flipping does not reproduce.
    EXPECT_LT(difference(forward.mirrored(true, false), back), unlike / 4);
}

TEST(HelpIllustrationTest, TheBadgeAndThePeopleKeepTheirPlacesInBothDirections)
{
    // These colours are fixed and do not follow the theme.
    const QColor amber(0xFFFFC107u), indigo(0xFF3F51B5u), orange(0xFFFF9800u);
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        const QImage account = render(QStringLiteral("smartAccount"), false, rtl);
        const QColor primary = themeOf(false).colorScheme.primary;
        const auto code = boundsOf(account, [&](const QColor& c) { return near(c, primary, 3); });
        const auto badge = boundsOf(account, [&](const QColor& c) { return near(c, amber, 2); });
        ASSERT_TRUE(code && badge);
        // Over the top-right corner, reaching beyond the top and right edges.
        EXPECT_GT(badge->right(), code->right());
        EXPECT_LT(badge->top(), code->top());
        // The badge starts right of the code's centre in both directions: it is not mirrored.
        EXPECT_GT(badge->left(), code->center().x());

        const QImage team = render(QStringLiteral("team"), false, rtl);
        const auto first = boundsOf(team, [&](const QColor& c) { return near(c, indigo, 2); });
        const auto last = boundsOf(team, [&](const QColor& c) { return near(c, orange, 2); });
        ASSERT_TRUE(first && last);
        // The orange disc lies right of the indigo one in both directions.
        EXPECT_GT(last->center().x(), first->center().x());
        // The last disc is painted over the middle one: it shows whole.
        EXPECT_NEAR(last->width(), 36, 3);
    }
}

TEST(HelpIllustrationTest, EveryPictureFitsInsideItsFrame)
{
    // Along a line two pixels inside the border only the smooth background
    // shows: no piece reaches the edge or is cut off by it, at a common width
    // and at one narrower than the widest picture.
    auto smooth = [](QRgb a, QRgb b) {
        // Neighbouring pixels count as smooth when every channel, alpha included, differs by at
        // most 2.
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
            && std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
    };
    const QStringList ids = {"create",   "design",       "templates", "reader", "screenScan", "records", "share",
                             "settings", "smartAccount", "tracking",  "team",   "analytics",  "proSeat"};
    for (const QString& id : ids) {
        for (const int width : {320, 190}) {
            // Seen over a white page (the frame itself is translucent).
            QImage image(width, HelpIllustration::kFrameHeight, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter(&image).drawImage(0, 0, render(id, false, false, width));
            const int h = image.height();
            int rough = 0;
            // Rows at y = 2 and h − 3 are scanned, skipping 16 pixels at each end; each jump
            // between neighbours adds one to `rough`.
            for (const int y : {2, h - 3})
                for (int x = 16; x < width - 17; ++x)
                    rough += !smooth(image.pixel(x, y), image.pixel(x + 1, y));
            // Columns at x = 2 and width − 3 get the same check top to bottom.
            for (const int x : {2, width - 3})
                for (int y = 16; y < h - 17; ++y)
                    rough += !smooth(image.pixel(x, y), image.pixel(x, y + 1));
            // Any jump at all means some piece touches the border at that width.
            EXPECT_EQ(rough, 0) << id.toStdString() << " at " << width;
        }
    }
}

} // namespace

} // namespace lumora_test_gui_l10n_help_illustration_test
