/*
 * Drives QRTemplateService's asynchronous calls, each awaited with waitForTask, and checks both
 * their results and what they leave behind. That is the list of JSON texts under listKey in
 * Preferences and the picture files under the documents folder. save goes through the service,
 * while storeDirectly writes dumped templates in the given order. This lets tests seed lists the
 * service would not produce, such as clashing ids, path-like ids, outside paths or unreadable
 * texts. Covered are ordering and filters, id uniqueness, local scope, update, delete, favourite
 * toggling, duplication, and leaving unreadable data intact.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/local_scope.h"
#include "core/preferences.h"
#include "services/stores/qr_template_service.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "template_printing.h"

namespace lumora_test_unit_templates_template_store_test {

namespace {

// data, from DataFolderTest, supplies the documents and root paths, writes documents and simulates
// a restart.
class TemplateStoreTest : public DataFolderTest {
protected:
    static QStringList storedTexts()
    {
        // A missing key reads as an empty list, so before any save this gives no texts.
        return Preferences::instance().getStringList(QRTemplateService::listKey()).value_or(QStringList());
    }

    static QList<QRTemplate> all() { return waitForTask(QRTemplateService::getTemplates()); }

    static bool save(const QString& name, std::optional<QByteArray> bg = std::nullopt,
                     std::optional<QByteArray> preview = std::nullopt, std::optional<QByteArray> icon = std::nullopt)
    {
        // Every save passes a default style, isMerged true, position 0.5, 0.5 with scale 0.25, a
        // description of "about " plus the name, and picture bytes only where given. The result is
        // the service's success flag.
        return waitForTask(QRTemplateService::saveTemplate(name, QStringLiteral("about ") + name, QRStyleOptions(),
                                                           true, 0.5, 0.5, 0.25, bg, preview, icon));
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        // A missing or unopenable file reads as empty bytes, so a comparison against expected
        // content fails cleanly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Puts templates straight into the stored list (stored order as given).
    static void storeDirectly(const QList<QRTemplate>& templates, const QStringList& extraTexts = {})
    {
        QStringList texts;
        for (const QRTemplate& t : templates)
            texts << QString::fromUtf8(json::dump(t.toJson()));
        texts << extraTexts;
        ASSERT_TRUE(Preferences::instance().setStringList(QRTemplateService::listKey(), texts));
    }

    static QRTemplate made(const QString& id, qint64 createdMs, QRTemplateType type = QRTemplateType::custom,
                           bool favorite = false)
    {
        QRTemplate t;
        t.id = id;
        // The name repeats the id, and all other fields keep QRTemplate defaults.
        t.name = id;
        t.createdAt = QDateTime::fromMSecsSinceEpoch(createdMs);
        t.type = type;
        t.isFavorite = favorite;
        return t;
    }

    // The folder follows LocalScope::dir(), so it moves when a scope is active.
    QString templateFolder() const { return data.documents() + QLatin1Char('/') + LocalScope::dir(); }
};

TEST_F(TemplateStoreTest, SavingCreatesTheListAndThePictureFiles)
{
    // Reading an empty store must not create the list key, which is "qr_templates" while no scope
    // is set.
    EXPECT_TRUE(all().isEmpty());
    EXPECT_FALSE(Preferences::instance().contains(QStringLiteral("qr_templates")));

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(save(QStringLiteral("Plain")));
    ASSERT_EQ(storedTexts().size(), 1);
    const QRTemplate plain = all().value(0);
    EXPECT_EQ(plain.name, QStringLiteral("Plain"));
    EXPECT_EQ(plain.description, QStringLiteral("about Plain"));
    // Ids are numeric millisecond counts no smaller than the clock value read before the save.
    EXPECT_GE(plain.id.toLongLong(), before);
    // Stamped at the save, which ran between `before` and now (to the second as stored).
    EXPECT_GE(plain.createdAt.toMSecsSinceEpoch() / 1000, before / 1000);
    EXPECT_LE(plain.createdAt.toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
    EXPECT_FALSE(plain.backgroundImagePath || plain.previewImagePath || plain.centerIconPath);
    EXPECT_EQ(plain.type, QRTemplateType::custom);
    EXPECT_FALSE(plain.isFavorite || plain.sharedImport || plain.ownedFromReady || plain.lockedCenterIcon);

    ASSERT_TRUE(save(QStringLiteral("Pictures"), QByteArray("bg"), QByteArray("pv"), QByteArray("ic")));
    const QRTemplate withPictures = all().value(0);
    ASSERT_EQ(withPictures.name, QStringLiteral("Pictures")) << "newest first";
    EXPECT_NE(withPictures.id, plain.id) << "two saves within one millisecond still get their own files";
    // Each given byte array becomes one file in the template folder, named bg_, preview_ or icon_
    // followed by the id and .png.
    const QString folder = data.documents() + QStringLiteral("/qr_templates/");
    EXPECT_EQ(withPictures.backgroundImagePath, folder + "bg_" + withPictures.id + ".png");
    EXPECT_EQ(withPictures.previewImagePath, folder + "preview_" + withPictures.id + ".png");
    EXPECT_EQ(withPictures.centerIconPath, folder + "icon_" + withPictures.id + ".png");
    EXPECT_EQ(fileBytes(*withPictures.backgroundImagePath), QByteArray("bg"));
    EXPECT_EQ(fileBytes(*withPictures.previewImagePath), QByteArray("pv"));
    EXPECT_EQ(fileBytes(*withPictures.centerIconPath), QByteArray("ic"));

    // Kept across a restart.
    data.simulateRestart();
    EXPECT_EQ(all().size(), 2);
}

TEST_F(TemplateStoreTest, NewIdsNeverRepeatAStoredOne)
{
    // Stored ids covering the coming moments (as after the clock was set back).
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<QRTemplate> taken;
    QSet<QString> takenIds;
    // The loop stores 200 ids, one per millisecond from now, so the save must step past every
    // clock-based id in that window. createdAt 1000 keeps the seeded entries older than the new
    // one.
    for (qint64 ms = now; ms < now + 200; ++ms) {
        taken << made(QString::number(ms), 1000);
        takenIds << QString::number(ms);
    }
    storeDirectly(taken);
    ASSERT_TRUE(save(QStringLiteral("New"), QByteArray("mine")));
    const QList<QRTemplate> list = all();
    // The list holds the 200 seeded entries plus the new one.
    ASSERT_EQ(list.size(), 201);
    const QRTemplate mine = list.value(0);
    EXPECT_EQ(mine.name, QStringLiteral("New"));
    EXPECT_FALSE(takenIds.contains(mine.id));
    // The bytes are read through the new entry's own path, so the file is named after the id
    // actually chosen.
    EXPECT_EQ(fileBytes(*mine.backgroundImagePath), QByteArray("mine"));
}

TEST_F(TemplateStoreTest, AnIdThatIsNoPlainNameGetsNoPictureFile)
{
    // The id contains .. and path separators and must never become part of a file name.
    QRTemplate odd = made(QStringLiteral("../../../escape"), 1000);
    storeDirectly({odd});
    ASSERT_TRUE(waitForTask(QRTemplateService::updateTemplate(odd.id, QStringLiteral("x"), QString(), QRStyleOptions(),
                                                              true, 0.5, 0.5, 0.25, QByteArray("bg"))));
    // The update still succeeds but records no background path.
    EXPECT_FALSE(all().value(0).backgroundImagePath);
    EXPECT_FALSE(QFileInfo::exists(data.root() + QStringLiteral("/escape.png")));
    // The template folder holds nothing afterwards; entryList on a folder that does not exist is
    // empty too.
    EXPECT_TRUE(QDir(templateFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(TemplateStoreTest, ListAndPicturesAreKeptUnderTheScope)
{
    // Setting local_scope_code and calling LocalScope::init gives a non-empty suffix, which both
    // the list key and the picture folder then carry.
    ASSERT_TRUE(Preferences::instance().setString(QStringLiteral("local_scope_code"), QStringLiteral("phone-7")));
    LocalScope::init();
    ASSERT_FALSE(LocalScope::suffix().isEmpty());

    ASSERT_TRUE(save(QStringLiteral("Scoped"), QByteArray("bg")));
    EXPECT_TRUE(Preferences::instance().contains(QStringLiteral("qr_templates") + LocalScope::suffix()));
    // Nothing is written under the unscoped key.
    EXPECT_FALSE(Preferences::instance().contains(QStringLiteral("qr_templates")));
    const QRTemplate t = all().value(0);
    EXPECT_EQ(QFileInfo(*t.backgroundImagePath).absolutePath(),
              data.documents() + QStringLiteral("/qr_templates") + LocalScope::suffix());
}

TEST_F(TemplateStoreTest, ReadersSortNewestFirstAndFilterByTypeAndFavourite)
{
    // The entries are stored out of date order, with createdAt 1000, 3000, 2000 and 4000 for a, b,
    // c and d; b is premium, and b and c are favourites.
    storeDirectly({made("a", 1000), made("b", 3000, QRTemplateType::premium, true),
                   made("c", 2000, QRTemplateType::custom, true), made("d", 4000)});
    auto ids = [](const QList<QRTemplate>& list) {
        QStringList out;
        for (const QRTemplate& t : list)
            out << t.id;
        return out.join(',');
    };
    // Sorting by createdAt descending gives d,b,c,a, and the type and favourite filters keep that
    // order.
    EXPECT_EQ(ids(all()), QStringLiteral("d,b,c,a"));
    EXPECT_EQ(ids(waitForTask(QRTemplateService::getTemplatesByType(QRTemplateType::custom))), QStringLiteral("d,c,a"));
    EXPECT_EQ(ids(waitForTask(QRTemplateService::getTemplatesByType(QRTemplateType::premium))), QStringLiteral("b"));
    EXPECT_EQ(ids(waitForTask(QRTemplateService::getFavoriteTemplates())), QStringLiteral("b,c"));

    // Writing stores the list newest first with the new entry at the end.
    ASSERT_TRUE(waitForTask(QRTemplateService::toggleFavorite(QStringLiteral("a"))));
    QStringList storedIds;
    for (const QString& text : storedTexts())
        storedIds << json::string(json::parse(text.toUtf8()).value(), "id");
    EXPECT_EQ(storedIds.join(','), QStringLiteral("d,b,c,a"));
}

TEST_F(TemplateStoreTest, UpdateReplacesTheDesignAndPicturesButKeepsOriginAndFavourite)
{
    // The template is saved with all three pictures so the update can be seen to replace only the
    // background.
    ASSERT_TRUE(save(QStringLiteral("Old"), QByteArray("bg-old"), QByteArray("pv-old"), QByteArray("ic-old")));
    QRTemplate old = all().value(0);
    // Stored as received from a file, a favourite with a locked icon.
    old.sharedImport = true;
    old.ownedFromReady = true;
    old.isFavorite = true;
    old.lockedCenterIcon = true;
    // Re-storing directly plants flags that the update must either keep or clear.
    storeDirectly({old});

    QRStyleOptions style;
    style.colors.dark = 0xFF336699;
    // Only background bytes are passed, so the preview and icon keep their old paths and files.
    ASSERT_TRUE(waitForTask(QRTemplateService::updateTemplate(old.id, QStringLiteral("New"), QStringLiteral("desc"),
                                                              style, false, 0.2, 0.8, 0.3, QByteArray("bg-new"))));
    const QRTemplate t = all().value(0);
    EXPECT_EQ(t.id, old.id);
    EXPECT_EQ(t.name, QStringLiteral("New"));
    EXPECT_EQ(t.description, QStringLiteral("desc"));
    // Stored styles come back with their unset shapes as square.
    EXPECT_EQ(t.styleOptions, QRTemplate::styleOptionsFromJson(QRTemplate::styleOptionsToJson(style)));
    EXPECT_EQ(t.styleOptions.colors.dark, 0xFF336699u);
    EXPECT_FALSE(t.isMerged);
    EXPECT_EQ(t.qrX, 0.2);
    EXPECT_EQ(t.qrY, 0.8);
    EXPECT_EQ(t.qrScale, 0.3);
    // createdAt, isFavorite and lockedCenterIcon survive the update, while sharedImport and
    // ownedFromReady are cleared.
    EXPECT_EQ(t.createdAt, old.createdAt);
    EXPECT_TRUE(t.isFavorite);
    EXPECT_TRUE(t.lockedCenterIcon);
    EXPECT_FALSE(t.sharedImport);
    EXPECT_FALSE(t.ownedFromReady);
    EXPECT_EQ(fileBytes(*t.backgroundImagePath), QByteArray("bg-new"));
    EXPECT_EQ(t.previewImagePath, old.previewImagePath);
    EXPECT_EQ(fileBytes(*t.previewImagePath), QByteArray("pv-old"));
    EXPECT_EQ(fileBytes(*t.centerIconPath), QByteArray("ic-old"));

    // The remove flag wins over new icon bytes, and the icon file goes.
    ASSERT_TRUE(
        waitForTask(QRTemplateService::updateTemplate(old.id, QStringLiteral("New"), QString(), style, true, 0.5, 0.5,
                                                      0.25, std::nullopt, std::nullopt, QByteArray("ic-new"), true)));
    // The previous call passed true as its last argument together with ic-new bytes. The removal
    // wins: the icon path is unset and the old icon file deleted, while the background stays.
    const QRTemplate noIcon = all().value(0);
    EXPECT_FALSE(noIcon.centerIconPath);
    EXPECT_FALSE(QFileInfo::exists(*old.centerIconPath));
    EXPECT_EQ(fileBytes(*noIcon.backgroundImagePath), QByteArray("bg-new"));

    // A new icon without the flag is written again.
    ASSERT_TRUE(
        waitForTask(QRTemplateService::updateTemplate(old.id, QStringLiteral("New"), QString(), style, true, 0.5, 0.5,
                                                      0.25, std::nullopt, std::nullopt, QByteArray("ic-2"))));
    // value_or gives an empty path when the icon is unset, which reads as empty bytes and fails
    // the comparison instead of dereferencing an empty optional.
    EXPECT_EQ(fileBytes(all().value(0).centerIconPath.value_or(QString())), QByteArray("ic-2"));

    // An update of an unknown id returns false, leaves every stored text unchanged and writes no
    // background file for that id.
    const QStringList before = storedTexts();
    EXPECT_FALSE(waitForTask(QRTemplateService::updateTemplate(QStringLiteral("404"), QStringLiteral("x"), QString(),
                                                               style, true, 0.5, 0.5, 0.25, QByteArray("bg"))));
    EXPECT_EQ(storedTexts(), before);
    EXPECT_FALSE(QFileInfo::exists(templateFolder() + QStringLiteral("/bg_404.png")));
}

TEST_F(TemplateStoreTest, DeleteRemovesTheEntryAndItsPicturesOnly)
{
    // Keep is saved first, so Drop is newer and comes first in all().
    ASSERT_TRUE(save(QStringLiteral("Keep"), QByteArray("k")));
    ASSERT_TRUE(save(QStringLiteral("Drop"), QByteArray("bg"), QByteArray("pv"), QByteArray("ic")));
    const QRTemplate drop = all().value(0);
    const QRTemplate keep = all().value(1);

    // An unknown id returns false and changes nothing.
    EXPECT_FALSE(waitForTask(QRTemplateService::deleteTemplate(QStringLiteral("404"))));
    EXPECT_EQ(all().size(), 2);

    ASSERT_TRUE(waitForTask(QRTemplateService::deleteTemplate(drop.id)));
    ASSERT_EQ(all().size(), 1);
    EXPECT_EQ(all().value(0).id, keep.id);
    // Each of Drop's three files is removed while Keep's background file remains.
    for (const auto& path : {drop.backgroundImagePath, drop.previewImagePath, drop.centerIconPath})
        EXPECT_FALSE(QFileInfo::exists(*path));
    EXPECT_EQ(fileBytes(*keep.backgroundImagePath), QByteArray("k"));
}

TEST_F(TemplateStoreTest, DeletingNeverRemovesFilesOutsideTheTemplateFolder)
{
    // Three paths lie outside the template folder: a document beside it, a file at the data root,
    // and a path that climbs out with .. to the same document.
    const QString codes = data.writeDocument(QStringLiteral("local_qr_codes.json"), "[]");
    const QString outside = data.root() + QStringLiteral("/elsewhere.png");
    QFile(outside).open(QIODevice::WriteOnly);
    QRTemplate t = made(QStringLiteral("1"), 1000);
    t.backgroundImagePath = codes;
    t.previewImagePath = outside;
    t.centerIconPath = templateFolder() + QStringLiteral("/../local_qr_codes.json");
    storeDirectly({t});

    // The entry is deleted, but none of those files are.
    ASSERT_TRUE(waitForTask(QRTemplateService::deleteTemplate(QStringLiteral("1"))));
    EXPECT_TRUE(all().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(codes));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(TemplateStoreTest, FavouriteToggleTwiceRestoresEverything)
{
    // Toggling twice must give back a template equal in every field, and the favourites list holds
    // it only in between.
    ASSERT_TRUE(save(QStringLiteral("Fav"), QByteArray("bg")));
    const QRTemplate original = all().value(0);
    ASSERT_TRUE(waitForTask(QRTemplateService::toggleFavorite(original.id)));
    EXPECT_TRUE(all().value(0).isFavorite);
    EXPECT_EQ(waitForTask(QRTemplateService::getFavoriteTemplates()).size(), 1);
    ASSERT_TRUE(waitForTask(QRTemplateService::toggleFavorite(original.id)));
    EXPECT_EQ(all().value(0), original);
    // An unknown id returns false.
    EXPECT_FALSE(waitForTask(QRTemplateService::toggleFavorite(QStringLiteral("404"))));
}

TEST_F(TemplateStoreTest, DuplicateWritesOwnPicturesAndPrefersTheStylesIconBytes)
{
    // The source template is never stored, and its pictures are plain documents outside the
    // template folder.
    const QString bg = data.writeDocument(QStringLiteral("ready_bg.png"), "ready-bg");
    const QString icon = data.writeDocument(QStringLiteral("lumora_template_logo_v2.png"), "logo-file");
    QRTemplate ready = made(QStringLiteral("ready-9"), 5000, QRTemplateType::premium, true);
    ready.description = QStringLiteral("from the shop");
    ready.backgroundImagePath = bg;
    ready.previewImagePath = bg;
    ready.centerIconPath = icon;
    ready.styleOptions.centerIconBytes = QByteArray("style-icon");
    ready.styleOptions.colors.dark = 0xFF123456;
    ready.isMerged = false;
    ready.qrX = 0.1;
    ready.lockedCenterIcon = true;
    ready.ownedFromReady = true;
    ready.sharedImport = true;

    // The copy gets a fresh id and custom type and loses favourite, sharedImport and the preview.
    // It keeps the design, position, lockedCenterIcon and ownedFromReady, and writes its own
    // background and icon into the template folder.
    const std::optional<QRTemplate> copy = waitForTask(QRTemplateService::duplicateAsCustom(ready));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, ready.id);
    EXPECT_EQ(copy->name, ready.name);
    EXPECT_EQ(copy->description, ready.description);
    EXPECT_EQ(copy->styleOptions.colors.dark, 0xFF123456u);
    EXPECT_FALSE(copy->isMerged);
    EXPECT_EQ(copy->qrX, 0.1);
    EXPECT_EQ(copy->type, QRTemplateType::custom);
    EXPECT_FALSE(copy->isFavorite);
    EXPECT_FALSE(copy->sharedImport);
    EXPECT_TRUE(copy->lockedCenterIcon);
    EXPECT_TRUE(copy->ownedFromReady);
    EXPECT_FALSE(copy->previewImagePath);
    EXPECT_EQ(copy->backgroundImagePath, templateFolder() + "/bg_" + copy->id + ".png");
    EXPECT_EQ(fileBytes(*copy->backgroundImagePath), QByteArray("ready-bg"));
    // The icon file holds the style's icon bytes rather than a copy of the source's icon file.
    EXPECT_EQ(fileBytes(*copy->centerIconPath), QByteArray("style-icon"));
    EXPECT_EQ(fileBytes(icon), QByteArray("logo-file")) << "the shared logo is not touched";
    // Only the copy ends up stored.
    ASSERT_EQ(all().size(), 1);
    EXPECT_EQ(all().value(0).id, copy->id);

    // Without icon bytes in the style the icon file is copied; a new name is taken.
    ready.styleOptions.centerIconBytes.reset();
    // The optional name replaces the source's name.
    const std::optional<QRTemplate> renamed =
        waitForTask(QRTemplateService::duplicateAsCustom(ready, QStringLiteral("Mine")));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, QStringLiteral("Mine"));
    EXPECT_NE(renamed->id, copy->id);
    EXPECT_EQ(fileBytes(*renamed->centerIconPath), QByteArray("logo-file"));
}

TEST_F(TemplateStoreTest, UnreadableEntriesAreSkippedAndKept)
{
    // One text is truncated JSON; the other parses but has createdAt as text. Both therefore fail
    // to read.
    const QString broken = QStringLiteral("{\"id\":\"broken\",\"name\":");
    const QString wrongType =
        QStringLiteral("{\"id\":\"bad\",\"name\":\"n\",\"description\":\"\",\"createdAt\":\"x\"}");
    // The unreadable texts are appended after the two readable templates.
    storeDirectly({made("a", 1000), made("b", 2000)}, {broken, wrongType});
    ASSERT_EQ(all().size(), 2) << "the readable entries are still listed";

    // A save and a delete each rewrite the list, yet both unreadable texts must still be present
    // afterwards.
    ASSERT_TRUE(save(QStringLiteral("c")));
    EXPECT_EQ(all().size(), 3);
    const QStringList texts = storedTexts();
    EXPECT_TRUE(texts.contains(broken));
    EXPECT_TRUE(texts.contains(wrongType));
    ASSERT_TRUE(waitForTask(QRTemplateService::deleteTemplate(QStringLiteral("a"))));
    EXPECT_TRUE(storedTexts().contains(broken)) << "nothing unreadable is dropped by a write";
}

TEST_F(TemplateStoreTest, AListThatCannotBeReadIsNeverOverwritten)
{
    Preferences& prefs = Preferences::instance();
    // The list key holds a single string rather than a string list, so the list cannot be read.
    ASSERT_TRUE(prefs.setString(QRTemplateService::listKey(), QStringLiteral("not a list")));
    // Reading gives an empty list, but save, duplicateAsCustom and toggleFavorite all return false
    // and leave the stored string as it was.
    EXPECT_TRUE(all().isEmpty());
    EXPECT_FALSE(save(QStringLiteral("x"), QByteArray("bg")));
    EXPECT_FALSE(waitForTask(QRTemplateService::duplicateAsCustom(made("r", 1))));
    EXPECT_FALSE(waitForTask(QRTemplateService::toggleFavorite(QStringLiteral("r"))));
    EXPECT_EQ(prefs.getString(QRTemplateService::listKey()), QStringLiteral("not a list"));
    // The template folder is either absent or empty, so the failed save wrote no background
    // picture.
    EXPECT_FALSE(QDir(templateFolder()).exists() && !QDir(templateFolder()).isEmpty())
        << "no pictures are written for a save that cannot succeed";
}

} // namespace

} // namespace lumora_test_unit_templates_template_store_test
