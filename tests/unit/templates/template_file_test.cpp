/*
 * Tests the template file format and the store operations that read and write it. A fixture saves
 * a template with a designed style and three pictures; tests export it and check the compact JSON
 * layout and key order, that import creates a new custom template with a fresh id and its own
 * copies of the pictures, that picture paths named inside a file are never read or deleted, which
 * loose parts of a file are tolerated and which malformed files are refused without writing
 * anything, and that session imports are not stored but leave a list of picture paths that a later
 * clear removes. A final test covers how a template name becomes a file name.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/local_scope.h"
#include "core/preferences.h"
#include "services/stores/qr_template_file.h"
#include "services/stores/qr_template_service.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "template_printing.h"

namespace lumora_test_unit_templates_template_file_test {

namespace {

class TemplateFileTest : public DataFolderTest {
protected:
    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty bytes, so a missing picture fails the byte
        // comparison rather than crashing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QList<QRTemplate> all() { return waitForTask(QRTemplateService::getTemplates()); }

    // A stored template with a designed style and all three pictures.
    QRTemplate storedWithPictures()
    {
        // The style differs from the default in colour, box shape and crop, so a style lost on
        // export or import shows in the comparisons.
        QRStyleOptions style;
        style.colors.dark = 0xFF224466;
        style.size.boxShape = QRBoxShape::dots;
        style.bgCropRect = QRectF(QPointF(0.25, 0), QPointF(0.75, 0.5));
        // The background bytes start with a non-ASCII byte and the icon bytes hold a NUL and 0xff;
        // the explicit lengths 7 and 6 are needed because building from a C string would stop at
        // the NUL, and these bytes exercise base64 and binary file writes.
        EXPECT_TRUE(waitForTask(QRTemplateService::saveTemplate(
            QStringLiteral("Shop"), QStringLiteral("door sign"), style, false, 0.3, 0.6, 0.35,
            QByteArray("\x89PNG-bg", 7), QByteArray("preview"), QByteArray("\x00icon\xff", 6))));
        // The list was empty before this save, so entry 0 is the template just stored.
        return all().value(0);
    }

    // Bytes that fail to parse give a null JSON value, which the callers' object checks then
    // reject.
    static ordered_json parsed(const QByteArray& bytes) { return json::parse(bytes).value_or(ordered_json()); }

    // A null images argument leaves out the images member entirely, which the lenient cases need
    // for their "no images member" file.
    static QByteArray fileWith(const ordered_json& templateJson, const ordered_json& images)
    {
        ordered_json file = ordered_json::object();
        file["lumora_template"] = 1;
        file["template"] = templateJson;
        if (!images.is_null())
            file["images"] = images;
        return json::dump(file);
    }

    // Collects every file below root, recursing into subfolders, so a refused import can be shown
    // to have written nothing anywhere.
    static QStringList filesInDocuments(const QString& root)
    {
        QStringList out;
        QDir dir(root);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (info.isDir())
                out << filesInDocuments(info.absoluteFilePath());
            else
                out << info.absoluteFilePath();
        }
        return out;
    }
};

TEST_F(TemplateFileTest, ExportWritesMarkerTemplateAndPicturesInOrder)
{
    const QRTemplate t = storedWithPictures();
    const QByteArray bytes = waitForTask(QRTemplateService::exportTemplateBytes(t));
    // Neither a newline nor ": " may appear, so the file must be written as compact JSON.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": ")) << "compact JSON";
    const ordered_json file = parsed(bytes);
    ASSERT_TRUE(file.is_object());

    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so the list of keys read back checks the order the
    // export wrote them in.
    for (auto it = file.begin(); it != file.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"lumora_template", "template", "images"}));
    EXPECT_EQ(file["lumora_template"], 1);

    std::vector<std::string> imageKeys;
    for (auto it = file["images"].begin(); it != file["images"].end(); ++it)
        imageKeys.push_back(it.key());
    // Pictures are written in the order background, preview, centre icon, each as standard base64
    // of the stored bytes.
    EXPECT_EQ(imageKeys, (std::vector<std::string>{"background", "preview", "centerIcon"}));
    EXPECT_EQ(file["images"]["background"], QByteArray("\x89PNG-bg", 7).toBase64().toStdString());
    EXPECT_EQ(file["images"]["centerIcon"], QByteArray("\x00icon\xff", 6).toBase64().toStdString());

    // The template object is the complete template form, without this device's paths.
    QRTemplate expected = t;
    expected.backgroundImagePath.reset();
    expected.previewImagePath.reset();
    expected.centerIconPath.reset();
    EXPECT_EQ(json::dump(file["template"]), json::dump(expected.toJson()));
    EXPECT_FALSE(bytes.contains(data.documents().toUtf8()));

    // A picture whose file is gone is left out; the export still succeeds.
    QFile::remove(*t.previewImagePath);
    const ordered_json withoutPreview = parsed(waitForTask(QRTemplateService::exportTemplateBytes(t)));
    EXPECT_TRUE(withoutPreview["images"].contains("background"));
    EXPECT_FALSE(withoutPreview["images"].contains("preview"));
    EXPECT_TRUE(withoutPreview["images"].contains("centerIcon"));
}

TEST_F(TemplateFileTest, ImportStoresTheDesignAsANewSharedTemplate)
{
    const QRTemplate source = storedWithPictures();
    // Favourite, premium, locked icon and owned flags are all set on the exported copy so the
    // import can be shown to reset each one.
    QRTemplate favourite = source.copyWith({.isFavorite = true});
    favourite.type = QRTemplateType::premium;
    favourite.lockedCenterIcon = true;
    favourite.ownedFromReady = true;
    const QByteArray bytes = waitForTask(QRTemplateService::exportTemplateBytes(favourite));

    // Importing the same bytes twice gives two templates, each with a new id different from the
    // source's and from each other.
    const std::optional<QRTemplate> first = waitForTask(QRTemplateService::importTemplateBytes(bytes));
    const std::optional<QRTemplate> second = waitForTask(QRTemplateService::importTemplateBytes(bytes));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, source.id);
    EXPECT_NE(first->id, second->id);
    for (const QRTemplate& t : {*first, *second}) {
        EXPECT_EQ(t.name, source.name);
        EXPECT_EQ(t.description, source.description);
        EXPECT_EQ(t.styleOptions, source.styleOptions);
        EXPECT_EQ(t.isMerged, source.isMerged);
        EXPECT_EQ(t.qrX, source.qrX);
        EXPECT_EQ(t.qrY, source.qrY);
        EXPECT_EQ(t.qrScale, source.qrScale);
        // Whatever the file says, an import is a custom, unfavoured, unlocked, unowned template
        // marked as a shared import.
        EXPECT_EQ(t.type, QRTemplateType::custom);
        EXPECT_FALSE(t.isFavorite);
        EXPECT_FALSE(t.lockedCenterIcon);
        EXPECT_FALSE(t.ownedFromReady);
        EXPECT_TRUE(t.sharedImport);
        // Pictures are written into the local scope folder under documents, the background named
        // bg_ plus the new id plus .png.
        const QString folder = data.documents() + QLatin1Char('/') + LocalScope::dir();
        EXPECT_EQ(t.backgroundImagePath, folder + "/bg_" + t.id + ".png");
        EXPECT_EQ(fileBytes(*t.backgroundImagePath), QByteArray("\x89PNG-bg", 7));
        EXPECT_EQ(fileBytes(*t.previewImagePath), QByteArray("preview"));
        EXPECT_EQ(fileBytes(*t.centerIconPath), QByteArray("\x00icon\xff", 6));
    }
    // The source plus the two imports; entry 0 is the second import, so each import goes to the
    // front of the list and is returned exactly as stored.
    EXPECT_EQ(all().size(), 3);
    EXPECT_EQ(all().value(0), *second) << "what the import returns is what is stored";
}

TEST_F(TemplateFileTest, ForeignPathsAreNeverUsed)
{
    // A file from another device naming a file of this one as its picture.
    const QString secret = data.writeDocument(QStringLiteral("local_qr_codes.json"), "my codes");
    QRTemplate foreign;
    // An id with parent-folder steps; the import replaces it, so it never reaches a file name.
    foreign.id = QStringLiteral("../../escape");
    foreign.name = QStringLiteral("Foreign");
    foreign.createdAt = QDateTime::currentDateTime();
    foreign.backgroundImagePath = secret;
    foreign.centerIconPath = secret;
    const std::optional<QRTemplate> imported =
        waitForTask(QRTemplateService::importTemplateBytes(fileWith(foreign.toJson(), ordered_json::object())));
    ASSERT_TRUE(imported);
    EXPECT_FALSE(imported->backgroundImagePath || imported->previewImagePath || imported->centerIconPath);
    EXPECT_NE(imported->id, foreign.id);
    EXPECT_EQ(fileBytes(secret), QByteArray("my codes"));
    // Deleting the imported template leaves that file alone.
    ASSERT_TRUE(waitForTask(QRTemplateService::deleteTemplate(imported->id)));
    EXPECT_TRUE(QFileInfo::exists(secret));
}

TEST_F(TemplateFileTest, ASendersPicturePathsAreNotReadAndTheFileWritesBackAsRead)
{
    // A design naming picture paths of its sender, the background's without a picture.
    QRTemplate sent;
    sent.id = QStringLiteral("1");
    sent.name = QStringLiteral("Sent");
    sent.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    // Relative names, an absolute path and a bare word are all dropped on decode; only the icon
    // comes with actual bytes.
    sent.backgroundImagePath = QStringLiteral("square");
    sent.previewImagePath = QStringLiteral("/home/sender/preview.png");
    sent.centerIconPath = QStringLiteral("icon.png");
    const std::optional<QRTemplateFile::Content> read = QRTemplateFile::decode(
        fileWith(sent.toJson(), ordered_json{{"centerIcon", QByteArray("icon").toBase64().toStdString()}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->design.backgroundImagePath, std::nullopt);
    EXPECT_EQ(read->design.previewImagePath, std::nullopt);
    EXPECT_EQ(read->design.centerIconPath, std::nullopt);
    EXPECT_EQ(read->design.name, sent.name);
    EXPECT_EQ(read->centerIcon, QByteArray("icon"));

    // Encoding the decoded content and decoding it again must give the same design JSON and icon
    // bytes.
    const std::optional<QRTemplateFile::Content> back = QRTemplateFile::decode(QRTemplateFile::encode(*read));
    ASSERT_TRUE(back);
    EXPECT_EQ(json::dump(back->design.toJson()), json::dump(read->design.toJson()));
    EXPECT_EQ(back->centerIcon, read->centerIcon);
}

TEST_F(TemplateFileTest, LenientPartsOfAFileStillImport)
{
    QRTemplate t;
    t.id = QStringLiteral("1");
    t.name = QStringLiteral("Lenient");
    t.createdAt = QDateTime::currentDateTime();
    struct Case {
        const char* what;
        ordered_json marker;
        ordered_json images; // null: no "images" member
        bool background;
        bool preview;
    };
    // A marker of 0 or of text is still accepted, since only a missing or null marker is refused
    // (see the bad-file cases). Picture entries that are numbers or null are skipped while valid
    // ones in the same object are kept.
    const Case cases[] = {
        {"marker 0", 0, ordered_json::object(), false, false},
        {"marker as text", "yes", ordered_json::object(), false, false},
        {"no images member", 1, nullptr, false, false},
        {"number and null pictures are ignored", 1,
         ordered_json{
             {"background", 5}, {"preview", QByteArray("pv").toBase64().toStdString()}, {"centerIcon", nullptr}},
         false, true},
        {"background only", 1, ordered_json{{"background", QByteArray("bg").toBase64().toStdString()}}, true, false},
    };
    for (const Case& c : cases) {
        ordered_json file = parsed(fileWith(t.toJson(), c.images));
        file["lumora_template"] = c.marker;
        const std::optional<QRTemplate> imported =
            waitForTask(QRTemplateService::importTemplateBytes(json::dump(file)));
        ASSERT_TRUE(imported) << c.what;
        EXPECT_EQ(bool(imported->backgroundImagePath), c.background) << c.what;
        EXPECT_EQ(bool(imported->previewImagePath), c.preview) << c.what;
        // No case supplies a usable centre icon, so none may appear.
        EXPECT_FALSE(imported->centerIconPath) << c.what;
        if (c.preview) {
            EXPECT_EQ(fileBytes(*imported->previewImagePath), QByteArray("pv"));
        }
    }
    // A null images member counts as none.
    ordered_json nullImages = parsed(fileWith(t.toJson(), nullptr));
    // An images member set to JSON null counts the same as no member.
    nullImages["images"] = nullptr;
    EXPECT_TRUE(waitForTask(QRTemplateService::importTemplateBytes(json::dump(nullImages))));
}

TEST_F(TemplateFileTest, BadFilesImportNothingAndWriteNothing)
{
    QRTemplate t;
    t.id = QStringLiteral("1");
    t.name = QStringLiteral("Bad");
    t.createdAt = QDateTime::currentDateTime();
    const ordered_json good = t.toJson();
    const std::string pic = QByteArray("picture").toBase64().toStdString();
    ordered_json brokenTemplate = good;
    // Without its creation time the template object itself no longer reads.
    brokenTemplate.erase("createdAt");

    ordered_json noMarker = parsed(fileWith(good, ordered_json::object()));
    noMarker.erase("lumora_template");
    ordered_json nullMarker = parsed(fileWith(good, ordered_json::object()));
    nullMarker["lumora_template"] = nullptr;

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case must be refused by both importers. One invalid picture refuses the whole file even
    // when another is valid, and base64 with the URL alphabet's - and _ is refused too.
    const Case cases[] = {
        {"not UTF-8", QByteArray("{\"lumora_template\":1,\"template\":\"\xff\xfe\"}")},
        {"not JSON", QByteArray("lumora template")},
        {"empty", QByteArray()},
        {"top level array", QByteArray("[1,2]")},
        {"no marker", json::dump(noMarker)},
        {"null marker", json::dump(nullMarker)},
        {"template as text", fileWith("template", ordered_json::object())},
        {"template missing its creation time", fileWith(brokenTemplate, ordered_json::object())},
        {"images as a list", fileWith(good, ordered_json::array({pic}))},
        {"images as text", fileWith(good, pic)},
        {"picture not base64", fileWith(good, ordered_json{{"background", pic}, {"preview", "***"}})},
        {"picture in the URL alphabet", fileWith(good, ordered_json{{"background", "_-8="}})},
        {"picture too large",
         fileWith(
             good,
             ordered_json{{"background", std::string(size_t(QRTemplateService::kMaxImageBytes / 3 * 4 + 8), 'A')}})},
        {"file too large", QByteArray(QRTemplateService::kMaxTemplateFileBytes + 1, ' ')},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(waitForTask(QRTemplateService::importTemplateBytes(c.bytes))) << c.what;
        EXPECT_FALSE(waitForTask(QRTemplateService::importTemplateSessionBytes(c.bytes))) << c.what;
    }
    // After all refusals, no template is stored, no file exists anywhere under documents and the
    // session picture list was never created.
    EXPECT_TRUE(all().isEmpty());
    EXPECT_TRUE(filesInDocuments(data.documents()).isEmpty())
        << filesInDocuments(data.documents()).join(' ').toStdString();
    EXPECT_FALSE(Preferences::instance().contains(QRTemplateService::sessionBlobsKey()));
}

TEST_F(TemplateFileTest, ImportIntoAnUnreadableListFails)
{
    const QByteArray bytes = waitForTask(QRTemplateService::exportTemplateBytes(storedWithPictures()));
    // The list key holds a number instead of a string list; import must fail and leave the value
    // as it was rather than overwrite it.
    ASSERT_TRUE(Preferences::instance().setInt(QRTemplateService::listKey(), 3));
    EXPECT_FALSE(waitForTask(QRTemplateService::importTemplateBytes(bytes)));
    EXPECT_EQ(Preferences::instance().getInt(QRTemplateService::listKey()), 3);
}

TEST_F(TemplateFileTest, SessionImportIsNotStoredAndItsPicturesAreClearedLater)
{
    const QRTemplate source = storedWithPictures();
    const QByteArray bytes = waitForTask(QRTemplateService::exportTemplateBytes(source));
    // Deleting the source leaves the stored list empty, so the emptiness checked later can only
    // come from session imports, and the imports cannot lean on the source's files.
    ASSERT_TRUE(waitForTask(QRTemplateService::deleteTemplate(source.id)));

    const std::optional<QRTemplate> a = waitForTask(QRTemplateService::importTemplateSessionBytes(bytes));
    const std::optional<QRTemplate> b = waitForTask(QRTemplateService::importTemplateSessionBytes(bytes));
    ASSERT_TRUE(a && b);
    // Session ids are sync_ followed by digits, and two imports still get different ids.
    EXPECT_TRUE(a->id.startsWith(QStringLiteral("sync_")));
    EXPECT_NE(a->id, b->id);
    bool digits = false;
    a->id.mid(5).toLongLong(&digits);
    EXPECT_TRUE(digits);
    EXPECT_TRUE(a->sharedImport);
    EXPECT_EQ(a->type, QRTemplateType::custom);
    EXPECT_EQ(a->name, source.name);
    EXPECT_EQ(a->styleOptions, source.styleOptions);
    EXPECT_TRUE(all().isEmpty()) << "session templates are never stored";

    // Every picture a session import writes is listed in import order, background, preview and
    // icon of a before those of b.
    const QStringList listed =
        Preferences::instance().getStringList(QRTemplateService::sessionBlobsKey()).value_or(QStringList());
    EXPECT_EQ(listed,
              (QStringList{*a->backgroundImagePath, *a->previewImagePath, *a->centerIconPath, *b->backgroundImagePath,
                           *b->previewImagePath, *b->centerIconPath}));
    EXPECT_EQ(fileBytes(*a->centerIconPath), QByteArray("\x00icon\xff", 6));

    // A listed path outside the template folder is never deleted.
    const QString codes = data.writeDocument(QStringLiteral("local_qr_codes.json"), "[]");
    // A listed path outside the template folder is added to check that clearing only deletes
    // inside that folder.
    ASSERT_TRUE(
        Preferences::instance().setStringList(QRTemplateService::sessionBlobsKey(), listed + QStringList{codes}));
    waitForTask(QRTemplateService::clearSessionBlobs());
    for (const QString& path : listed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(codes));
    // Clearing deletes the listed template pictures and removes the list key itself.
    EXPECT_FALSE(Preferences::instance().contains(QRTemplateService::sessionBlobsKey()));
    waitForTask(QRTemplateService::clearSessionBlobs()); // nothing left: quiet
}

TEST(TemplateFileName, NameIsTrimmedAndReducedToSafeCharacters)
{
    struct Case {
        const char* name;
        const char* file;
    };
    // Leading and trailing spaces are trimmed, - and _ are kept, and each run of other characters,
    // non-ASCII ones included, becomes one underscore: "My Logo #1" gives My_Logo_1 and
    // "../../etc/passwd" gives _etc_passwd. An empty or blank name becomes "template", and
    // .lumoratpl is always appended.
    const Case cases[] = {
        {"Two words!", "Two_words_.lumoratpl"},        {"   ", "template.lumoratpl"}, {"", "template.lumoratpl"},
        {"My Logo #1", "My_Logo_1.lumoratpl"},         {"Café", "Caf_.lumoratpl"},    {"  a-b_c  ", "a-b_c.lumoratpl"},
        {"../../etc/passwd", "_etc_passwd.lumoratpl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRTemplateService::templateFileName(QString::fromUtf8(c.name)), QString::fromLatin1(c.file))
            << c.name;
}

} // namespace

} // namespace lumora_test_unit_templates_template_file_test
