/*
 * Checks the JSON form of QRTemplate and QRStyleOptions. toJson and styleOptionsToJson must write
 * every member in a fixed order with exact number text, and fromJson must read that text back to
 * an equal template. fullTemplate sets every field away from its default, so a dropped or misread
 * member shows up. minimalJson holds only the members fromJson requires, and each test edits a
 * fresh copy of it. Reading is checked at three levels: absent or null optional members take
 * defaults, unknown strings and malformed crops fall back, and missing required or wrongly typed
 * values throw QRTemplateFormatError.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/json.h"
#include "models/qr_template.h"
#include "template_printing.h"

namespace lumora_test_unit_templates_template_json_test {

namespace {

// A template with every field away from its default.
QRTemplate fullTemplate()
{
    QRStyleOptions style;
    // QRCodeOptions is brace-built from version then error correction level, so the written text
    // shows version 7 and errorCorrectionLevel 2.
    style.qrOptions = QRCodeOptions{7, 2};
    // Colours are written as unsigned decimal integers of the 32-bit value: 0xFF112233 is
    // 4278190080 plus 1122867, giving 4279312947 in the expected text, and 0x00FFFFFF gives
    // 16777215.
    style.colors.dark = 0xFF112233;
    style.colors.light = 0x00FFFFFF;
    style.colors.overlay = 0x80FF0000;
    style.colors.ballColor = 0xFF00FF00;
    style.colors.overlayShape = QROverlayShape::star4;
    style.size.boxSize = 6.0;
    style.size.scale = 0.85;
    style.size.eyeScale = 1.1;
    style.size.canvasPadding = 0.05;
    style.size.overlayScale = 1.3;
    style.size.boxShape = QRBoxShape::roundedDiamond;
    style.size.cornerShape = QRCornerShape::rounded;
    style.size.eyeFrameShape = QREyeFrameShape::shield;
    style.size.eyeBallShape = QREyeBallShape::horizontal;
    style.centerIconSize = 0.25;
    style.centerIconBg = 0xFFFFFFFF;
    // QRectF is built here from its top-left and bottom-right corners, and the crop is written as
    // those four corner coordinates, [0.125,-0.25,0.875,1.25]. Values outside 0 to 1 must survive
    // the round trip.
    style.bgCropRect = QRectF(QPointF(0.125, -0.25), QPointF(0.875, 1.25));

    QRTemplate t;
    t.id = QStringLiteral("1700000000123");
    // The name holds a non-ASCII character, so the dumped text must carry it as UTF-8 rather than
    // escaped.
    t.name = QStringLiteral("Café logo");
    t.description = QStringLiteral("for the menu");
    t.styleOptions = style;
    t.backgroundImagePath = QStringLiteral("/data/qr_templates/bg_1700000000123.png");
    t.centerIconPath = QStringLiteral("/data/qr_templates/icon_1700000000123.png");
    t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    t.isFavorite = true;
    // type and isMerged are set to premium and false because their defaults are custom and true,
    // as the defaults test expects.
    t.type = QRTemplateType::premium;
    t.isMerged = false;
    t.qrX = 0.3;
    t.qrY = 0.7;
    t.qrScale = 0.4;
    t.lockedCenterIcon = true;
    t.ownedFromReady = true;
    t.sharedImport = true;
    return t;
}

// The smallest object that reads: only the required members.
ordered_json minimalJson()
{
    // The parse result is unwrapped with value(), so every caller relies on this literal being
    // valid JSON; the dark colour is the same integer the default style writes.
    return json::parse(R"({"id":"1","name":"n","description":"","createdAt":1700000000000,
        "styleOptions":{"qrOptions":{"version":4,"errorCorrectionLevel":1},
                        "colors":{"dark":4278190080,"light":4294967295},
                        "size":{"boxSize":6,"scale":0.8}}})")
        .value();
}

TEST(TemplateJson, WritesEveryMemberInItsOrderWithExactNumberForms)
{
    QRTemplate t = fullTemplate();
    t.styleOptions.size.eyeBallShape.reset(); // an unset shape is written as square
    // Icon bytes are set only to show they are never written: the expected text has no member for
    // them.
    t.styleOptions.centerIconBytes = QByteArray("\x89PNG icon bytes");
    // The expected string fixes member order and number forms: doubles keep a fractional part
    // (boxSize 6.0), integers and colours have none, and unset optionals such as frameColor and
    // previewImagePath appear as null rather than being left out.
    EXPECT_EQ(json::dump(t.toJson()).toStdString(),
              "{\"id\":\"1700000000123\",\"name\":\"Café logo\",\"description\":\"for the menu\","
              "\"styleOptions\":{\"qrOptions\":{\"version\":7,\"errorCorrectionLevel\":2},"
              "\"colors\":{\"dark\":4279312947,\"light\":16777215,\"overlay\":2164195328,\"frameColor\":null,"
              "\"ballColor\":4278255360,\"overlayShape\":\"star4\"},"
              "\"size\":{\"boxSize\":6.0,\"scale\":0.85,\"eyeScale\":1.1,\"canvasPadding\":0.05,\"overlayScale\":1.3,"
              "\"boxShape\":\"roundedDiamond\",\"cornerShape\":\"rounded\",\"eyeFrameShape\":\"shield\","
              "\"eyeBallShape\":\"square\"},"
              "\"centerIconSize\":0.25,\"centerIconBg\":4294967295,\"bgCropRect\":[0.125,-0.25,0.875,1.25]},"
              "\"backgroundImagePath\":\"/data/qr_templates/bg_1700000000123.png\",\"previewImagePath\":null,"
              "\"centerIconPath\":\"/data/qr_templates/icon_1700000000123.png\",\"createdAt\":1700000000123,"
              "\"isFavorite\":true,\"type\":\"premium\",\"isMerged\":false,\"qrX\":0.3,\"qrY\":0.7,\"qrScale\":0.4,"
              "\"lockedCenterIcon\":true,\"ownedFromReady\":true,\"sharedImport\":true}");

    // The default style writes its nullable members as null and opaque black as an integer.
    const ordered_json plain = QRTemplate::styleOptionsToJson(QRStyleOptions());
    // These literals are the style defaults, and the defaults test below expects the same values
    // when the members are absent.
    EXPECT_EQ(
        json::dump(plain).toStdString(),
        "{\"qrOptions\":{\"version\":4,\"errorCorrectionLevel\":1},"
        "\"colors\":{\"dark\":4278190080,\"light\":4294967295,\"overlay\":null,\"frameColor\":null,"
        "\"ballColor\":null,\"overlayShape\":\"none\"},"
        "\"size\":{\"boxSize\":6.0,\"scale\":0.8,\"eyeScale\":1.0,\"canvasPadding\":0.0,\"overlayScale\":1.2,"
        "\"boxShape\":\"square\",\"cornerShape\":\"square\",\"eyeFrameShape\":\"square\",\"eyeBallShape\":\"square\"},"
        "\"centerIconSize\":0.2,\"centerIconBg\":null,\"bgCropRect\":null}");
}

TEST(TemplateJson, ReadingWhatWasWrittenGivesTheSameTemplateWithoutIconBytes)
{
    QRTemplate written = fullTemplate();
    // The written template carries icon bytes but the expected one does not, so equality holds
    // only if toJson drops them and fromJson leaves them unset.
    written.styleOptions.centerIconBytes = QByteArray("icon");
    QRTemplate back = QRTemplate::fromJson(written.toJson());
    QRTemplate expected = fullTemplate();
    EXPECT_EQ(back, expected);
    EXPECT_FALSE(back.styleOptions.centerIconBytes);

    // Through the stored text form too (numbers come back from their text).
    back = QRTemplate::fromJson(json::parse(json::dump(written.toJson())).value());
    EXPECT_EQ(back, expected);

    // Unset values come back unset; unset shapes come back as square.
    QRTemplate sparse;
    sparse.id = QStringLiteral("2");
    // Only id and createdAt are set, and a createdAt of 0 must still read back as 0.
    sparse.createdAt = QDateTime::fromMSecsSinceEpoch(0);
    const QRTemplate sparseBack = QRTemplate::fromJson(sparse.toJson());
    EXPECT_FALSE(sparseBack.backgroundImagePath || sparseBack.previewImagePath || sparseBack.centerIconPath);
    EXPECT_FALSE(sparseBack.styleOptions.colors.overlay || sparseBack.styleOptions.centerIconBg
                 || sparseBack.styleOptions.bgCropRect);
    EXPECT_EQ(sparseBack.styleOptions.size.eyeBallShape, QREyeBallShape::square);
    EXPECT_EQ(sparseBack.createdAt.toMSecsSinceEpoch(), 0);
}

TEST(TemplateJson, MissingOrNullOptionalMembersTakeTheirDefaults)
{
    // The same checks run twice: once with the optional members left out of minimalJson, once with
    // each written as an explicit null. Both must give identical defaults.
    for (bool asNull : {false, true}) {
        ordered_json j = minimalJson();
        if (asNull) {
            // operator[] adds each key with a null value, since minimalJson omits all of them.
            for (const char* key :
                 {"backgroundImagePath", "previewImagePath", "centerIconPath", "isFavorite", "type", "isMerged", "qrX",
                  "qrY", "qrScale", "lockedCenterIcon", "ownedFromReady", "sharedImport"})
                j[key] = nullptr;
            for (const char* key : {"centerIconSize", "centerIconBg", "bgCropRect"})
                j["styleOptions"][key] = nullptr;
            for (const char* key : {"overlay", "frameColor", "ballColor", "overlayShape"})
                j["styleOptions"]["colors"][key] = nullptr;
            for (const char* key : {"eyeScale", "canvasPadding", "overlayScale", "boxShape", "cornerShape",
                                    "eyeFrameShape", "eyeBallShape"})
                j["styleOptions"]["size"][key] = nullptr;
        }
        const QRTemplate t = QRTemplate::fromJson(j);
        SCOPED_TRACE(asNull ? "null members" : "absent members");
        // isMerged defaults to true while every other flag defaults to false; position defaults to
        // 0.5, 0.5 with scale 0.25.
        EXPECT_TRUE(t.isMerged);
        EXPECT_EQ(t.qrX, 0.5);
        EXPECT_EQ(t.qrY, 0.5);
        EXPECT_EQ(t.qrScale, 0.25);
        EXPECT_FALSE(t.isFavorite || t.lockedCenterIcon || t.ownedFromReady || t.sharedImport);
        EXPECT_EQ(t.type, QRTemplateType::custom);
        EXPECT_FALSE(t.backgroundImagePath || t.previewImagePath || t.centerIconPath);
        const QRStyleOptions& s = t.styleOptions;
        EXPECT_EQ(s.size.boxSize, 6.0);
        EXPECT_EQ(s.size.eyeScale, 1.0);
        EXPECT_EQ(s.size.canvasPadding, 0.0);
        EXPECT_EQ(s.size.overlayScale, 1.2);
        EXPECT_EQ(s.size.boxShape, QRBoxShape::square);
        EXPECT_EQ(s.size.cornerShape, QRCornerShape::square);
        EXPECT_EQ(s.size.eyeFrameShape, QREyeFrameShape::square);
        EXPECT_EQ(s.size.eyeBallShape, QREyeBallShape::square);
        EXPECT_EQ(s.colors.overlayShape, QROverlayShape::none);
        EXPECT_FALSE(s.colors.overlay || s.colors.frameColor || s.colors.ballColor);
        EXPECT_EQ(s.centerIconSize, 0.2);
        EXPECT_FALSE(s.centerIconBg || s.bgCropRect);
        // createdAt comes from minimalJson's required integer and is the same in both variants.
        EXPECT_EQ(t.createdAt, QDateTime::fromMSecsSinceEpoch(1700000000000));
    }
}

TEST(TemplateJson, LenientValuesReadAsTheirFallback)
{
    // Each case edits a fresh minimalJson and states what the read template must hold; a throw
    // from fromJson fails the test.
    struct Case {
        const char* what;
        std::function<void(ordered_json&)> change;
        std::function<bool(const QRTemplate&)> holds;
    };
    // Enum strings match exactly. premium reads as premium, but Premium, Circle and CIRCLE fall
    // back to custom, square and none instead of failing the read.
    const Case cases[] = {
        {"type differing from premium in case", [](ordered_json& j) { j["type"] = "Premium"; },
         [](const QRTemplate& t) { return t.type == QRTemplateType::custom; }},
        {"type premium", [](ordered_json& j) { j["type"] = "premium"; },
         [](const QRTemplate& t) { return t.type == QRTemplateType::premium; }},
        {"box shape differing in case", [](ordered_json& j) { j["styleOptions"]["size"]["boxShape"] = "Circle"; },
         [](const QRTemplate& t) { return t.styleOptions.size.boxShape == QRBoxShape::square; }},
        {"known eye-ball shape", [](ordered_json& j) { j["styleOptions"]["size"]["eyeBallShape"] = "teardrop"; },
         [](const QRTemplate& t) { return t.styleOptions.size.eyeBallShape == QREyeBallShape::teardrop; }},
        {"unknown halo shape", [](ordered_json& j) { j["styleOptions"]["colors"]["overlayShape"] = "CIRCLE"; },
         [](const QRTemplate& t) { return t.styleOptions.colors.overlayShape == QROverlayShape::none; }},
        {"crop of three numbers",
         [](ordered_json& j) {
             // A crop array of the wrong length, or a crop that is not an array, is dropped and
             // leaves the crop unset. By contrast, a text element inside a four-number array
             // throws in the next test.
             j["styleOptions"]["bgCropRect"] = {0, 0, 1};
         },
         [](const QRTemplate& t) { return !t.styleOptions.bgCropRect; }},
        {"crop that is no array", [](ordered_json& j) { j["styleOptions"]["bgCropRect"] = "0,0,1,1"; },
         [](const QRTemplate& t) { return !t.styleOptions.bgCropRect; }},
        {"crop of integers",
         [](ordered_json& j) {
             // Integers are accepted where doubles are expected. Read as corners, [0,0,1,2] gives
             // width 1 and height 2, which equals QRectF(0,0,1,2).
             j["styleOptions"]["bgCropRect"] = {0, 0, 1, 2};
         },
         [](const QRTemplate& t) { return t.styleOptions.bgCropRect == QRectF(0, 0, 1, 2); }},
        {"integer position", [](ordered_json& j) { j["qrX"] = 1; }, [](const QRTemplate& t) { return t.qrX == 1.0; }},
        {"unknown members",
         [](ordered_json& j) {
             // Unknown members at the top level and inside size are ignored, so the read succeeds
             // with the original id.
             j["extra"] = {1, 2};
             j["styleOptions"]["size"]["more"] = "x";
         },
         [](const QRTemplate& t) { return t.id == QStringLiteral("1"); }},
    };
    for (const Case& c : cases) {
        ordered_json j = minimalJson();
        c.change(j);
        EXPECT_TRUE(c.holds(QRTemplate::fromJson(j))) << c.what;
    }
}

TEST(TemplateJson, MissingRequiredOrWronglyTypedValuesFailTheRead)
{
    // Each case breaks one thing in a fresh minimalJson, and the read must throw
    // QRTemplateFormatError rather than fall back.
    struct Case {
        const char* what;
        std::function<void(ordered_json&)> change;
    };
    // Type checks are strict outside the lenient cases. createdAt and version must be integers, so
    // 1700000000000.0 and 4.0 fail. Colours must be integers that fit in 32 bits, so 0x1FF0000FF
    // fails. Flags, type, paths, shapes and sizes must have the JSON type they are written with.
    const Case cases[] = {
        {"no id", [](ordered_json& j) { j.erase("id"); }},
        {"null name", [](ordered_json& j) { j["name"] = nullptr; }},
        {"numeric description", [](ordered_json& j) { j["description"] = 3; }},
        {"no style", [](ordered_json& j) { j.erase("styleOptions"); }},
        {"style as text", [](ordered_json& j) { j["styleOptions"] = "{}"; }},
        {"no createdAt", [](ordered_json& j) { j.erase("createdAt"); }},
        {"createdAt as a real", [](ordered_json& j) { j["createdAt"] = 1700000000000.0; }},
        {"createdAt past representable dates", [](ordered_json& j) { j["createdAt"] = 8640000000000001LL; }},
        {"favourite as text", [](ordered_json& j) { j["isFavorite"] = "true"; }},
        {"merged as a number", [](ordered_json& j) { j["isMerged"] = 1; }},
        {"type as a number", [](ordered_json& j) { j["type"] = 1; }},
        {"position as text", [](ordered_json& j) { j["qrY"] = "0.5"; }},
        {"path as a number", [](ordered_json& j) { j["previewImagePath"] = 5; }},
        {"no version", [](ordered_json& j) { j["styleOptions"]["qrOptions"].erase("version"); }},
        {"version as a real", [](ordered_json& j) { j["styleOptions"]["qrOptions"]["version"] = 4.0; }},
        {"level as text", [](ordered_json& j) { j["styleOptions"]["qrOptions"]["errorCorrectionLevel"] = "L"; }},
        {"no colours", [](ordered_json& j) { j["styleOptions"].erase("colors"); }},
        {"no light colour", [](ordered_json& j) { j["styleOptions"]["colors"].erase("light"); }},
        {"colour as hex text", [](ordered_json& j) { j["styleOptions"]["colors"]["dark"] = "FF000000"; }},
        {"colour as a real", [](ordered_json& j) { j["styleOptions"]["colors"]["frameColor"] = 4278190080.0; }},
        {"colour beyond 32 bits", [](ordered_json& j) { j["styleOptions"]["colors"]["dark"] = 0x1FF0000FFLL; }},
        {"shape as a number", [](ordered_json& j) { j["styleOptions"]["size"]["boxShape"] = 2; }},
        {"no size", [](ordered_json& j) { j["styleOptions"].erase("size"); }},
        {"no scale", [](ordered_json& j) { j["styleOptions"]["size"].erase("scale"); }},
        {"box size as text", [](ordered_json& j) { j["styleOptions"]["size"]["boxSize"] = "6"; }},
        {"padding as a flag", [](ordered_json& j) { j["styleOptions"]["size"]["canvasPadding"] = false; }},
        {"icon size as text", [](ordered_json& j) { j["styleOptions"]["centerIconSize"] = "0.2"; }},
        {"crop holding text",
         [](ordered_json& j) {
             // A crop of the right length that holds a text element throws, whereas a wrong length
             // only unsets the crop.
             j["styleOptions"]["bgCropRect"] = {0, "0", 1, 1};
         }},
    };
    for (const Case& c : cases) {
        ordered_json j = minimalJson();
        c.change(j);
        EXPECT_THROW(QRTemplate::fromJson(j), QRTemplateFormatError) << c.what;
    }
    // A top-level array is rejected, not only objects with missing members.
    EXPECT_THROW(QRTemplate::fromJson(ordered_json::array()), QRTemplateFormatError);
}

TEST(TemplateJson, CopyWithChangesOnlyTheGivenFields)
{
    const QRTemplate source = fullTemplate();
    // copyWith takes designated initializers; only the named fields change and everything else is
    // copied from source.
    QRTemplate renamed = source.copyWith({.name = QStringLiteral("Other")});
    EXPECT_EQ(renamed.name, QStringLiteral("Other"));
    // Restoring the name lets one equality check confirm that no other field moved.
    renamed.name = source.name;
    EXPECT_EQ(renamed, source) << "id, createdAt, type and every flag are kept";

    QRStyleOptions style;
    style.colors.dark = 0xFF0000FF;
    // Changing the style, a path and two flags at once must still keep id, createdAt and the
    // background path.
    const QRTemplate changed = source.copyWith({.centerIconPath = QStringLiteral("/icon.png"),
                                                .isFavorite = false,
                                                .lockedCenterIcon = false,
                                                .styleOptions = style});
    EXPECT_EQ(changed.centerIconPath, QStringLiteral("/icon.png"));
    EXPECT_FALSE(changed.isFavorite);
    EXPECT_FALSE(changed.lockedCenterIcon);
    EXPECT_EQ(changed.styleOptions, style);
    EXPECT_EQ(changed.id, source.id);
    EXPECT_EQ(changed.createdAt, source.createdAt);
    EXPECT_EQ(changed.backgroundImagePath, source.backgroundImagePath);
    // An empty change set gives an equal copy.
    EXPECT_EQ(source.copyWith({}), source);
}

} // namespace

} // namespace lumora_test_unit_templates_template_json_test
