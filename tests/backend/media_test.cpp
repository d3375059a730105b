// Media files: icons stored by the ad command, served only through the index.
#include "backend_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

QByteArray encodeImage(const char* format)
{
    // Draws an 8×8 ARGB image filled with one colour and saves it into an in-memory buffer in the
    // named Qt format. If no writer exists for that format, save fails and the returned array is
    // empty, which IconsAreServedWithTheirSniffedTypes asserts against before uploading.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1×1 GIF (Qt writes no GIF files).
QByteArray tinyGif()
{
    return QByteArray::fromHex(
        "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
}

} // namespace

class Media : public BackendTest {
protected:
    // Builds an ad with fixed "en" content and splices the caller's raw JSON text in as the
    // "icons" value, so tests can send malformed icon maps as well as valid ones. It then writes
    // the result to ad.json and runs the admin --add-ad command. It returns that command's exit
    // status, with its output and error text passed back through the optional pointers.
    int addAd(const QByteArray& icons, QString* out = nullptr, QString* err = nullptr)
    {
        const QByteArray json = R"({"content":{"en":{"text":"t","link":"https://x.example"}},"icons":)" + icons
            + R"(,"sort_order":0,"active":true})";
        return admin({QStringLiteral("--add-ad"), writeFile(QStringLiteral("ad.json"), json)}, out, err);
    }
    // Lists only plain files in the ad-icons folder under the media directory, so a test can see
    // whether any icon reached the disk.
    QStringList storedIcons() const { return QDir(mediaDir() + QStringLiteral("/ad-icons")).entryList(QDir::Files); }
};

TEST_P(Media, IconsAreServedWithTheirSniffedTypes)
{
    // Maps each language key to the uploaded bytes and the content type the server must report for
    // them. The GIF comes from the fixed bytes because Qt cannot write one; the PNG, JPEG and WEBP
    // images are encoded at run time.
    const QMap<QString, QPair<QByteArray, QByteArray>> icons{
        {QStringLiteral("en"), {encodeImage("PNG"), "image/png"}},
        {QStringLiteral("fr"), {encodeImage("JPEG"), "image/jpeg"}},
        {QStringLiteral("tr"), {tinyGif(), "image/gif"}},
        {QStringLiteral("ar"), {encodeImage("WEBP"), "image/webp"}},
    };
    Json iconJson = Json::object();
    for (auto it = icons.begin(); it != icons.end(); ++it) {
        ASSERT_FALSE(it.value().first.isEmpty()) << it.key().toStdString();
        // The icons travel base64-encoded, one per language key, in a single ad.
        iconJson[utf8(it.key())] = it.value().first.toBase64().toStdString();
    }
    QString err;
    ASSERT_EQ(addAd(dumpJson(iconJson), nullptr, &err), 0) << err.toStdString();

    const Json rows =
        get(QStringLiteral("/rest/v1/admin_ads?active=eq.true&order=sort_order.asc,created_at.asc&select=*")).json();
    // Exactly one ad was added, so the active list must hold exactly one row.
    ASSERT_EQ(rows.size(), 1u);
    const std::string id = rows[0]["id"].get<std::string>();
    for (auto it = icons.begin(); it != icons.end(); ++it) {
        const Json& icon = rows[0]["content"][utf8(it.key())]["icon"];
        ASSERT_TRUE(icon.is_string()) << it.key().toStdString();
        const QString url = qstr(icon.get<std::string>());
        // The served URL must be "<base>/media/ad-icons/<id>_<language>_" followed by eight
        // lowercase letters or digits and an extension. For example, the French icon might be
        // stored as <id>_fr_ab12cd34.jpeg. Only the prefix is escaped, so the dots in the base URL
        // match literally while the tail stays a pattern.
        const QRegularExpression form(QRegularExpression::escape(baseUrl() + QStringLiteral("/media/ad-icons/")
                                                                 + qstr(id) + QLatin1Char('_') + it.key())
                                      + QStringLiteral("_[a-z0-9]{8}\\.[a-z]+$"));
        EXPECT_TRUE(form.match(url).hasMatch()) << url.toStdString();
        const HttpResult r = getUrl(url);
        EXPECT_EQ(r.status, 200) << url.toStdString();
        EXPECT_EQ(r.contentType, it.value().second) << url.toStdString();
        // The body must be byte-for-byte the uploaded image, so the server stores and serves the
        // original bytes.
        EXPECT_EQ(r.body, it.value().first) << url.toStdString();
    }
    // The text and link sent for the language are kept beside the icon.
    EXPECT_EQ(rows[0]["content"]["en"]["text"], "t");
}

TEST_P(Media, OnlyIndexedPathsAreServed)
{
    // Stores one PNG icon, leaving exactly one indexed file in the folder.
    ASSERT_EQ(addAd(R"({"en":")" + encodeImage("PNG").toBase64() + R"("})"), 0);
    const QStringList files = storedIcons();
    ASSERT_EQ(files.size(), 1);
    const QByteArray name = files.first().toUtf8();
    // A file in the folder without an index row.
    QFile stray(mediaDir() + QStringLiteral("/ad-icons/stray.png"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(encodeImage("PNG"));
    stray.close();
    // This file lies in the test directory, outside the media folder, and is the target of the
    // traversal cases below.
    QFile outside(m_dir.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(encodeImage("PNG"));
    outside.close();

    struct Case {
        QByteArray path;
        int status;
    };
    // Only the exact stored path gets 200. A missing file, a file with no index row, dot-dot
    // segments (plain or percent-encoded), encoded slashes or backslashes, a doubled slash and
    // bare folder paths all get 404.
    const QList<Case> cases{
        {"/media/ad-icons/" + name, 200},
        {"/media/ad-icons/missing.png", 404},
        {"/media/ad-icons/stray.png", 404},
        {"/media/ad-icons/../ad-icons/" + name, 404},
        {"/media/ad-icons/%2E%2E/ad-icons/" + name, 404},
        {"/media/ad-icons/..%2Fad-icons%2F" + name, 404},
        {"/media/ad-icons%2F" + name, 404},
        {"/media/ad-icons/..%2F..%2Fsecret.png", 404},
        {"/media/ad-icons/%5C..%5Csecret.png", 404},
        {"/media/ad-icons//" + name, 404},
        {"/media/ad-icons", 404},
        {"/media/", 404},
    };
    for (const Case& c : cases) {
        // The request is written by hand so that the path bytes, including ".." and "%2E", reach
        // the server exactly as listed.
        const HttpResult r =
            parseRaw(raw("GET " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(r.status, c.status) << c.path.constData();
        if (c.status == 404) {
            // A refused path must not leak any body.
            EXPECT_TRUE(r.body.isEmpty()) << c.path.constData();
        } else {
            EXPECT_EQ(r.contentType, "image/png");
        }
    }
}

TEST_P(Media, UnusableIconsAreRefusedAndNothingIsKept)
{
    // Eight bytes of PNG signature followed by filler: it starts like a PNG but is not a decodable
    // image.
    QByteArray fakePng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x');
    QByteArray hugePng = encodeImage("PNG");
    // Appending 2 MiB of zeros to a valid PNG pushes it above the 2 MB size named in the case.
    hugePng.append(QByteArray(2 * 1024 * 1024, '\0'));
    struct Case {
        const char* name;
        QByteArray icons;
        const char* error;
    };
    // Bad image data gives invalid_image, while a malformed request (a language key shaped like a
    // path, or an icon that is not a string) gives invalid_request. In the "good and bad" case,
    // one bad icon refuses the whole ad, including the valid PNG.
    const QList<Case> cases{
        {"not base64", R"({"en":"@@@not base64@@@"})", "error: invalid_image"},
        {"text", R"({"en":")" + QByteArray("hello world").toBase64() + R"("})", "error: invalid_image"},
        {"signature only", R"({"en":")" + fakePng.toBase64() + R"("})", "error: invalid_image"},
        {"above 2 MB", R"({"en":")" + hugePng.toBase64() + R"("})", "error: invalid_image"},
        {"good and bad", R"({"en":")" + encodeImage("PNG").toBase64() + R"(","fr":"AAAA"})", "error: invalid_image"},
        {"language as a path", R"({"../x":")" + encodeImage("PNG").toBase64() + R"("})", "error: invalid_request"},
        {"icon not a string", R"({"en":5})", "error: invalid_request"},
    };
    for (const Case& c : cases) {
        QString err;
        EXPECT_EQ(addAd(c.icons, nullptr, &err), 1) << c.name;
        EXPECT_EQ(err, QString::fromLatin1(c.error)) << c.name;
        // After every refusal the icon folder must still be empty, even when the same request also
        // carried a valid icon.
        EXPECT_TRUE(storedIcons().isEmpty()) << c.name;
    }
    // No ad row is left behind either.
    EXPECT_EQ(get(QStringLiteral("/rest/v1/admin_ads?select=id")).json().dump(), "[]");
}

// Each test runs once against SQLite and once against Postgres.
INSTANTIATE_TEST_SUITE_P(Drivers, Media, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
