/*
 * Tests the ranges that QRTemplate::fromJson accepts for style and placement values. A shared
 * table of named changes each pushes one field of a sample template out of range; every change
 * must make fromJson throw QRTemplateFormatError, and the same JSON must be refused by file
 * import, session import and by reading the stored template list. Values at the accepted edges
 * must still read. A separate test makes the preferences file unwritable and checks that a failed
 * delete leaves the template and its picture files in place.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/preferences.h"
#include "models/qr_template.h"
#include "services/stores/qr_template_service.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_templates_template_bounds_test {

namespace {

QRTemplate sample()
{
    QRTemplate t;
    // The id is the millisecond count also used for createdAt, and the non-default crop rectangle
    // gives the round-trip something beyond defaults to carry.
    t.id = QStringLiteral("1700000000000");
    t.name = QStringLiteral("Sample");
    t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    t.styleOptions.bgCropRect = QRectF(QPointF(0.125, 0.25), QPointF(0.875, 0.75));
    return t;
}

// Wraps a template object in the file layout the importers read: marker 1, the template, and an
// empty images object.
QByteArray templateFile(const ordered_json& templateJson)
{
    ordered_json file = ordered_json::object();
    file["lumora_template"] = 1;
    file["template"] = templateJson;
    file["images"] = ordered_json::object();
    return json::dump(file);
}

// A label printed when a case fails, plus the one change it makes to a template's JSON.
struct Hostile {
    const char* what;
    std::function<void(ordered_json&)> change;
};

// Style values no design of this program has, each of which would make the
// renderer overflow, allocate without end or loop for minutes, or mean a
// different colour than the one written.
const std::vector<Hostile>& hostileValues()
{
    // Built once and shared by both tests. Each entry alters a single field, so a refusal can be
    // traced to that field.
    static const std::vector<Hostile> cases = {
        {"version 0", [](ordered_json& j) { j["styleOptions"]["qrOptions"]["version"] = 0; }},
        {"version 41", [](ordered_json& j) { j["styleOptions"]["qrOptions"]["version"] = 41; }},
        {"error level 4", [](ordered_json& j) { j["styleOptions"]["qrOptions"]["errorCorrectionLevel"] = 4; }},
        {"error level -1", [](ordered_json& j) { j["styleOptions"]["qrOptions"]["errorCorrectionLevel"] = -1; }},
        {"negative colour", [](ordered_json& j) { j["styleOptions"]["colors"]["dark"] = -1; }},
        {"colour over 32 bits", [](ordered_json& j) { j["styleOptions"]["colors"]["light"] = 4294967296LL; }},
        {"negative halo colour", [](ordered_json& j) { j["styleOptions"]["colors"]["ballColor"] = -16777216; }},
        {"huge module size", [](ordered_json& j) { j["styleOptions"]["size"]["boxSize"] = 1e9; }},
        {"zero module size", [](ordered_json& j) { j["styleOptions"]["size"]["boxSize"] = 0.0; }},
        {"module size beyond doubles",
         [](ordered_json& j) { j["styleOptions"]["size"]["boxSize"] = std::numeric_limits<double>::infinity(); }},
        {"huge halo", [](ordered_json& j) { j["styleOptions"]["size"]["overlayScale"] = 1e12; }},
        {"negative fill", [](ordered_json& j) { j["styleOptions"]["size"]["scale"] = -3.0; }},
        {"eyes ten times", [](ordered_json& j) { j["styleOptions"]["size"]["eyeScale"] = 10.0; }},
        {"padding past the middle", [](ordered_json& j) { j["styleOptions"]["size"]["canvasPadding"] = 0.9; }},
        {"icon larger than the code", [](ordered_json& j) { j["styleOptions"]["centerIconSize"] = 5.0; }},
        {"crop far outside",
         [](ordered_json& j) {
             // A crop width of 1e9 in the same four-number form used for the accepted crop in the
             // next test.
             j["styleOptions"]["bgCropRect"] = {0, 0, 1e9, 1};
         }},
        {"crop turned inside out",
         [](ordered_json& j) {
             j["styleOptions"]["bgCropRect"] = {0.9, 0, 0.1, 1};
         }},
        {"placement off the picture", [](ordered_json& j) { j["qrX"] = -4.0; }},
        {"code wider than the picture", [](ordered_json& j) { j["qrScale"] = 50.0; }},
    };
    return cases;
}

TEST(TemplateBounds, ValuesTheDesignerProducesAreRead)
{
    const QRTemplate t = sample();
    // Reading the written JSON and writing it again must give exactly the same JSON.
    EXPECT_EQ(QRTemplate::fromJson(t.toJson()).toJson(), t.toJson());
    ordered_json edges = t.toJson();
    // Each value sits on an accepted edge, next to its refused neighbour in the table: version 40
    // against 41, level 3 against 4, 0xFFFFFFFF against 2^32, padding 0.4 against 0.9, and a crop
    // reaching 0.25 past each side.
    edges["styleOptions"]["qrOptions"]["version"] = 40;
    edges["styleOptions"]["qrOptions"]["errorCorrectionLevel"] = 3;
    edges["styleOptions"]["colors"]["dark"] = 4294967295LL;
    edges["styleOptions"]["size"]["overlayScale"] = 2.0;
    edges["styleOptions"]["size"]["canvasPadding"] = 0.4;
    edges["styleOptions"]["bgCropRect"] = {-0.25, -0.25, 1.25, 1.25};
    const QRTemplate read = QRTemplate::fromJson(edges);
    EXPECT_EQ(read.styleOptions.qrOptions.version, 40);
    // 4294967295 must read as the full 32-bit colour, not wrap or be refused.
    EXPECT_EQ(read.styleOptions.colors.dark, 0xFFFFFFFFu);
}

TEST(TemplateBounds, ValuesOutsideTheRangesRefuseTheWholeTemplate)
{
    for (const Hostile& c : hostileValues()) {
        ordered_json j = sample().toJson();
        c.change(j);
        // Out-of-range values must throw; a template that was clamped instead would fail here.
        EXPECT_THROW(QRTemplate::fromJson(j), QRTemplateFormatError) << c.what;
    }
}

class TemplateBoundsStoreTest : public DataFolderTest { };

// The same values arriving as a template file, a push from another device
// (which the sync host hands to the session import) and a stored entry.
TEST_F(TemplateBoundsStoreTest, HostileTemplatesAreRefusedByEveryReader)
{
    // Each case is tried as a file import and as a session import, and its JSON text is also kept
    // as a would-be stored list entry.
    QStringList storedTexts;
    for (const Hostile& c : hostileValues()) {
        ordered_json j = sample().toJson();
        c.change(j);
        const QByteArray file = templateFile(j);
        EXPECT_FALSE(waitForTask(QRTemplateService::importTemplateBytes(file))) << c.what;
        EXPECT_FALSE(waitForTask(QRTemplateService::importTemplateSessionBytes(file))) << c.what;
        storedTexts << QString::fromUtf8(json::dump(j));
    }
    // The refused texts are written straight into the stored list, skipping import, so the list
    // reader is tested on its own.
    ASSERT_TRUE(Preferences::instance().setStringList(QRTemplateService::listKey(), storedTexts));
    // No entry may be returned, and the list in preferences must still hold every text unchanged.
    EXPECT_TRUE(waitForTask(QRTemplateService::getTemplates()).isEmpty());
    // Refused entries are kept in the list as they were, never half-read.
    EXPECT_EQ(Preferences::instance().getStringList(QRTemplateService::listKey()), storedTexts);

    // A good template file still imports.
    EXPECT_TRUE(waitForTask(QRTemplateService::importTemplateBytes(templateFile(sample().toJson()))));
}

// Deleting writes the list first: when that write fails, the template stays
// and so do its pictures.
TEST_F(TemplateBoundsStoreTest, PicturesStayWhenTheListCannotBeWritten)
{
    // Saving with background, preview and icon bytes gives the template three picture files whose
    // survival is checked below.
    ASSERT_TRUE(
        waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Kept"), QString(), QRStyleOptions(), true, 0.5, 0.5,
                                                    0.25, QByteArray("bg"), QByteArray("pv"), QByteArray("ic"))));
    const QRTemplate saved = waitForTask(QRTemplateService::getTemplates()).value(0);
    ASSERT_TRUE(saved.backgroundImagePath);

    // A folder where the preference file belongs: no write of it can succeed.
    const QString prefs = AppPaths::preferencesFile();
    // With a directory standing at the preference file's path, the list write that delete does
    // first must fail.
    ASSERT_TRUE(QFile::remove(prefs));
    ASSERT_TRUE(QDir().mkpath(prefs));

    // The delete reports failure, and all three picture paths must still exist on disk.
    EXPECT_FALSE(waitForTask(QRTemplateService::deleteTemplate(saved.id)));
    for (const auto& path : {saved.backgroundImagePath, saved.previewImagePath, saved.centerIconPath})
        EXPECT_TRUE(QFileInfo::exists(*path)) << path->toStdString();
}

} // namespace

} // namespace lumora_test_unit_templates_template_bounds_test
