// The house-ad editor against a test server: what a save sends after the
// operator's steps, the icon check of a picked file, failed and successful saves.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "consoleads_fixture.h"
#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "screens/console/ad_editor_page.h"
#include "support/png_bytes.h"
#include "support/wait_until.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_gui_console_consoleads_editor_test {

namespace {

using Reply = TestHttpServer::Reply;

// With noisy set, each pixel comes from a generator seeded with 7, so the output repeats run to
// run; the OR with 0xff000000 keeps pixels opaque, and the noise defeats PNG compression so a
// large side gives a large file.
QByteArray consoleAdsPng(int side, bool noisy = false)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xcc));
    if (noisy) {
        QRandomGenerator random(7);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    return pngBytes(image);
}

// Encodes a 16×16 red square in the named Qt image format into memory, giving real file contents
// of a chosen kind.
QByteArray consoleAdsImage(const char* format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Sets the text directly rather than sending keystrokes.
void type(UnifiedQRTextField* field, const QString& text) { field->setText(text); }

class ConsoleAdsEditor : public ConsoleAdsWindowTest {
public:
    void SetUp() override
    {
        ConsoleAdsWindowTest::SetUp();
        // The picker hands over the file the test names.
        PlatformImagePicker::setFileChooser(
            [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return pickPath; });
    }
    void TearDown() override
    {
        // Clearing the chooser keeps this test's lambda, which captures this fixture, from
        // outliving it.
        PlatformImagePicker::setFileChooser(nullptr);
        ConsoleAdsWindowTest::TearDown();
    }

    // Each call makes a new result holder tied to the push, so a test reads only its own page's
    // close value. count defaults to 3, which a new ad sends as its sort_order.
    AdEditorPage* open(std::optional<AdminAd> ad = std::nullopt, int count = 3)
    {
        auto* page = new AdEditorPage(QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QStringLiteral("tok-1"),
                                      std::move(ad), count);
        result = std::make_shared<Pending<QVariant>>();
        keepResult(nav->push(page), result);
        // Processes pending events so the pushed page is on screen before the test starts acting
        // on it.
        QCoreApplication::processEvents();
        return page;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // Files land in the fixture's temporary directory; open and write results are not checked.
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    void pick(AdEditorPage* page, const QByteArray& bytes, const QString& name = QStringLiteral("icon.png"))
    {
        pickPath = writeFile(name, bytes);
        // pickIcon runs through the replaced chooser, which returns the path just written.
        waitForTask(page->pickIcon());
    }
    // Saves and gives the body the backend received.
    ordered_json saveBody(AdEditorPage* page)
    {
        // Counting before and comparing after takes the newest body; if no request arrives, an
        // empty JSON is returned, so the caller's checks fail rather than crash.
        const int before = int(server.requestsTo(kAdminPath).size());
        server.enqueue(kAdminPath, successReply(true));
        page->saveButton()->click();
        EXPECT_TRUE(server.waitForRequests(before + 1));
        const auto requests = server.requestsTo(kAdminPath);
        return requests.size() > before ? requests.last().json() : ordered_json();
    }

    QTemporaryDir dir;
    std::optional<QString> pickPath;
    std::shared_ptr<Pending<QVariant>> result;
};

struct ConsoleAdsSaveCase {
    const char* name;
    std::function<void(AdEditorPage*, ConsoleAdsEditor*)> steps;
    // Compared after parsing, so spacing in the text does not matter.
    const char* content; // the "content" sent, as JSON text
    std::vector<std::string> iconLanguages; // the keys of "icons"
};

// Makes gtest print a case as its name instead of its raw bytes.
void PrintTo(const ConsoleAdsSaveCase& c, std::ostream* os) { *os << c.name; }

AdminAd consoleAdsStoredAd()
{
    // Arabic has an icon, text and link; English has text and a link stored as "", which the
    // editor shows as a removed link.
    return AdminAd::fromJson(ordered_json::parse(R"({"id":"ad7","sort_order":4,"active":true,"content":{
        "ar":{"icon":"http://127.0.0.1:1/ar.png","text":"نص","link":"https://ar.example"},
        "en":{"text":"Hello","link":""}}})"));
}

class ConsoleAdsSaveBody : public ConsoleAdsEditor, public ::testing::WithParamInterface<ConsoleAdsSaveCase> { };

TEST_P(ConsoleAdsSaveBody, SendsWhatTheStepsLeft)
{
    AdEditorPage* page = open();
    // The steps receive the fixture too, so cases that pick a file can use its picker.
    GetParam().steps(page, this);
    const ordered_json body = saveBody(page);
    EXPECT_EQ(body["content"], ordered_json::parse(GetParam().content));
    std::vector<std::string> iconLanguages;
    // Icons travel beside the content, keyed by language; each value must base64-decode to a
    // non-empty payload.
    if (body.contains("icons"))
        for (const auto& [lang, data] : body["icons"].items()) {
            iconLanguages.push_back(lang);
            EXPECT_FALSE(QByteArray::fromBase64(QByteArray::fromStdString(data.get<std::string>())).isEmpty());
        }
    EXPECT_EQ(iconLanguages, GetParam().iconLanguages);
    // A new ad: no id, the listed count as its place, saved inactive.
    EXPECT_FALSE(body.contains("id"));
    EXPECT_EQ(body.value("sort_order", -1), 3);
    EXPECT_EQ(body.value("active", true), false);
    EXPECT_EQ(body.value("session_token", ""), "tok-1");
}

// Each case starts from a new ad and compares only the content and icon languages; the shared
// checks below hold for every case.
INSTANTIATE_TEST_SUITE_P(
    Steps, ConsoleAdsSaveBody,
    ::testing::Values(ConsoleAdsSaveCase{"ArabicTextOnly",
                                         [](AdEditorPage* p, ConsoleAdsEditor*) { type(p->textField(), "مرحبا"); },
                                         R"({"ar":{"text":"مرحبا"}})",
                                         {}},
                      ConsoleAdsSaveCase{"EmptyEnglishInheritsClearedEnglishIsEmpty",
                                         [](AdEditorPage* p, ConsoleAdsEditor*) {
                                             // Arabic text, then English text cleared: its field
                                             // is disabled with the cleared placeholder and the
                                             // save sends "" for it.
                                             type(p->textField(), "نص");
                                             p->languageChip("en")->click();
                                             p->keyButton("text")->click();
                                             EXPECT_FALSE(p->textField()->isFieldEnabled());
                                             EXPECT_EQ(p->textField()->lineEdit()->placeholderText(),
                                                       loc("adminAdsCleared"));
                                             // A language left empty is not sent at all.
                                             p->languageChip("fr")->click();
                                             // French was never touched, so its placeholder shows
                                             // the Arabic text it inherits, and French is absent
                                             // from the body.
                                             EXPECT_EQ(p->textField()->lineEdit()->placeholderText(),
                                                       loc("adminAdsInherited") + ": نص");
                                         },
                                         R"({"ar":{"text":"نص"},"en":{"text":""}})",
                                         {}},
                      ConsoleAdsSaveCase{"PickedThenRemovedEnglishIcon",
                                         [](AdEditorPage* p, ConsoleAdsEditor* t) {
                                             p->languageChip("en")->click();
                                             t->pick(p, consoleAdsPng(32));
                                             // A picked icon moves the preview to "picked"; the
                                             // badge then removes it, and the save sends icon ""
                                             // with no icon payload.
                                             EXPECT_EQ(p->previewState(), "picked");
                                             p->iconBadge()->click();
                                             EXPECT_EQ(p->previewState(), "removed");
                                             EXPECT_TRUE(p->iconClearedLine()->isVisible());
                                         },
                                         R"({"en":{"icon":""}})",
                                         {}},
                      ConsoleAdsSaveCase{"PickedFrenchIconTravelsAsImage",
                                         [](AdEditorPage* p, ConsoleAdsEditor* t) {
                                             // The French icon goes in "icons" under fr, so French
                                             // content holds only the link.
                                             p->languageChip("fr")->click();
                                             t->pick(p, consoleAdsPng(32));
                                             type(p->linkField(), "https://fr.example");
                                         },
                                         R"({"fr":{"link":"https://fr.example"}})",
                                         {"fr"}},
                      ConsoleAdsSaveCase{"TypingSurvivesLanguageSwitches",
                                         [](AdEditorPage* p, ConsoleAdsEditor*) {
                                             p->languageChip("en")->click();
                                             type(p->textField(), "Sale");
                                             p->languageChip("fr")->click();
                                             // Each language keeps its own typed text: French
                                             // starts empty and English still has "Sale" after
                                             // switching back.
                                             EXPECT_EQ(p->textField()->text(), "");
                                             p->languageChip("en")->click();
                                             EXPECT_EQ(p->textField()->text(), "Sale");
                                         },
                                         R"({"en":{"text":"Sale"}})",
                                         {}},
                      ConsoleAdsSaveCase{"ClearingOneKeyKeepsTheOtherFieldsTyping",
                                         [](AdEditorPage* p, ConsoleAdsEditor*) {
                                             p->languageChip("tr")->click();
                                             type(p->linkField(), "https://tr.example");
                                             // Clearing the Turkish text leaves its typed link
                                             // alone, so both keys are sent.
                                             p->keyButton("text")->click();
                                             EXPECT_EQ(p->linkField()->text(), "https://tr.example");
                                         },
                                         R"({"tr":{"text":"","link":"https://tr.example"}})",
                                         {}},
                      ConsoleAdsSaveCase{"RestoringInheritanceSendsNothing",
                                         [](AdEditorPage* p, ConsoleAdsEditor*) {
                                             p->languageChip("en")->click();
                                             // The key button toggles: the first click clears and
                                             // relabels it as restore, the second brings
                                             // inheritance back, so English sends nothing and the
                                             // content is {}.
                                             p->keyButton("link")->click();
                                             EXPECT_EQ(p->keyButton("link")->text(), loc("adminAdsRestoreInherit"));
                                             p->keyButton("link")->click();
                                             EXPECT_TRUE(p->linkField()->isFieldEnabled());
                                         },
                                         R"({})",
                                         {}}),
    [](const ::testing::TestParamInfo<ConsoleAdsSaveCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleAdsEditor, EditingKeepsIdPlaceAndFlagAndArabicNeverSendsAnEmptyText)
{
    AdEditorPage* page = open(consoleAdsStoredAd());
    // The page opens on Arabic and shows its stored text.
    EXPECT_EQ(page->textField()->text(), "نص");
    // Arabic has no remove or restore buttons for its text and link.
    EXPECT_FALSE(page->keyButton("text")->isVisible());
    EXPECT_FALSE(page->keyButton("link")->isVisible());
    EXPECT_FALSE(page->inheritHint()->isVisible());
    EXPECT_EQ(page->previewState(), "own");
    // The Arabic icon's cross removes the value instead of clearing it.
    page->iconBadge()->click();
    EXPECT_EQ(page->value("ar", "icon"), std::nullopt);
    EXPECT_EQ(page->previewState(), "empty");

    // English: its removed link stays removed; the inherited hint names Arabic.
    page->languageChip("en")->click();
    // English's stored "" link opens disabled with the restore label, and the hint says it
    // inherits from Arabic.
    EXPECT_TRUE(page->inheritHint()->isVisible());
    EXPECT_FALSE(page->linkField()->isFieldEnabled());
    EXPECT_EQ(page->keyButton("link")->text(), loc("adminAdsRestoreInherit"));
    EXPECT_EQ(page->textField()->text(), "Hello");

    // Arabic loses its icon key, English keeps its "" link, and no icon payload is sent since
    // nothing was picked.
    const ordered_json body = saveBody(page);
    EXPECT_EQ(body["content"], ordered_json::parse(R"({"ar":{"text":"نص","link":"https://ar.example"},
        "en":{"text":"Hello","link":""}})"));
    // An edit keeps the stored id, place 4 and active flag instead of the new-ad defaults.
    EXPECT_EQ(body.value("id", ""), "ad7");
    EXPECT_EQ(body.value("sort_order", -1), 4);
    EXPECT_EQ(body.value("active", false), true);
    EXPECT_FALSE(body.contains("icons"));
    // The page closes with true.
    LUMORA_WAIT_UNTIL(result->value.has_value());
    EXPECT_EQ(*result->value, QVariant(true));
}

TEST_F(ConsoleAdsEditor, AnIconMustBeASmallImageOfAnAcceptedKindByContent)
{
    AdEditorPage* page = open();
    // The assert makes sure the noisy image really is over 3,000,000 bytes before it is offered as
    // the oversize case.
    const QByteArray bigPng = consoleAdsPng(1000, true);
    ASSERT_GT(bigPng.size(), 3 * 1000 * 1000);
    // Refused: an oversized PNG, a BMP, and plain text named .png, so both size and real contents
    // are judged.
    const std::pair<const char*, QByteArray> refused[] = {
        {"big.png", bigPng},
        {"icon.bmp", consoleAdsImage("BMP")},
        {"notes.png", QByteArray("just some text, not an image\n")},
    };
    for (const auto& [name, bytes] : refused) {
        // Dismissing first lets each comparison see only the toast from this pick.
        CustomSnackBar::dismissCurrent();
        pick(page, bytes, QString::fromLatin1(name));
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("adminAdsIconInvalid")) << name;
        EXPECT_FALSE(page->hasPickedIcon("ar")) << name;
        EXPECT_EQ(page->value("ar", "icon"), std::nullopt) << name;
    }
    // A JPEG named .bmp is judged by its content.
    CustomSnackBar::dismissCurrent();
    // A JPEG named .bmp is accepted: it marks Arabic as having a picked icon and sets its value to
    // "pending_upload".
    pick(page, consoleAdsImage("JPEG"), QStringLiteral("photo.bmp"));
    EXPECT_TRUE(page->hasPickedIcon("ar"));
    EXPECT_EQ(page->value("ar", "icon"), QStringLiteral("pending_upload"));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QString());
}

TEST_F(ConsoleAdsEditor, AFailedSaveStaysWithEverythingAsItWas)
{
    AdEditorPage* page = open();
    type(page->textField(), "نص");
    // The failed save reply is held under the name "save", so the page can be seen mid-save.
    server.enqueue(kAdminPath, successReply(false).held("save"));
    page->saveButton()->click();
    ASSERT_TRUE(server.waitForRequests(1));
    // While the reply is held the page reports saving and blocks a second save.
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    server.release("save");
    // After the failure the page stays on top, its button is enabled again, the typed text is kept
    // and no close value is set.
    LUMORA_WAIT_UNTIL(!page->isSaving());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("adminAdsSaveFailed"));
    EXPECT_EQ(nav->top(), page);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->textField()->text(), "نص");
    EXPECT_FALSE(result->value.has_value());
}

} // namespace

} // namespace lumora_test_gui_console_consoleads_editor_test
