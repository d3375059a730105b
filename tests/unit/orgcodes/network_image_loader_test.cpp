/*
 * Tests the shared network image loader against a local HTTP server: which replies and addresses
 * yield bytes, how failed addresses rest, how callers share requests under an in-flight limit, and
 * how the memory cache evicts and caps bodies. The loader is a singleton, so the fixture resets it
 * around every test. Limits are changed only through ScopedOverride within a single test.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "screens/org/org_list_card.h"
#include "services/files/network_image_loader.h"
#include "support/event_wait.h"
#include "support/png_bytes.h"
#include "support/scoped_override.h"
#include "support/test_http_server.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"

namespace lumora_test_unit_orgcodes_network_image_loader_test {

namespace {

QByteArray png(int side, QRgb color = 0xFF336699)
{
    return solidPng(QSize(side, side), QColor::fromRgba(color));
}

class NetworkImageLoaderTest : public ::testing::Test {
protected:
    // Reset the singleton so cache entries, failures and counters from an earlier test cannot
    // change this one's request counts.
    void SetUp() override { loader().reset(); }
    void TearDown() override { loader().reset(); }
    static NetworkImageLoader& loader() { return NetworkImageLoader::instance(); }
    QString url(const QString& path) const { return server.baseUrl() + path; }

    TestHttpServer server;
};

} // namespace

// Only a 2xx body that is a picture counts: an error page is never handed on.
TEST_F(NetworkImageLoaderTest, OnlyPicturesOfSuccessfulRepliesCount)
{
    const QByteArray picture = png(8);
    server.route("/ok.png", TestHttpServer::Reply::text(picture, "image/png"));
    // A 404 with an HTML page, a 200 with text, and a 404 whose body is a real PNG together show
    // that status and content must both pass.
    server.route("/missing.png", TestHttpServer::Reply::text("<html>Not Found</html>", "text/html", 404));
    server.route("/page", TestHttpServer::Reply::text("hello, not a picture", "text/plain"));
    server.route("/png404", TestHttpServer::Reply::text(picture, "image/png", 404));

    EXPECT_EQ(waitForTask(loader().fetchBytes(url("/ok.png"))), picture);
    for (const char* path : {"/missing.png", "/page", "/png404"})
        EXPECT_EQ(waitForTask(loader().fetchBytes(url(path))), std::nullopt) << path;
    // One request per route: ok, missing, page and png404 make 4.
    EXPECT_EQ(server.requestCount(), 4);

    // A failed address rests: asked again within the rest, nothing is sent.
    EXPECT_TRUE(loader().hasFailed(url("/missing.png")));
    EXPECT_EQ(waitForTask(loader().fetchBytes(url("/missing.png"))), std::nullopt);
    // Still 4: the resting failure answers from memory without touching the server.
    EXPECT_EQ(server.requestCount(), 4);
    // A cached picture is served from memory.
    EXPECT_EQ(waitForTask(loader().fetchBytes(url("/ok.png"))), picture);
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_FALSE(loader().cached(url("/ok.png")).isNull());

    // The code list's front: the same rules, nothing asked for an empty address.
    EXPECT_EQ(waitForTask(OrgThumbnail::fetchBytes(url("/ok.png"))), picture);
    EXPECT_EQ(waitForTask(OrgThumbnail::fetchBytes(url("/missing.png"))), std::nullopt);
    // An empty address never reaches the server, so the count stays at 4 after all three thumbnail
    // calls.
    EXPECT_EQ(waitForTask(OrgThumbnail::fetchBytes(QString())), std::nullopt);
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(NetworkImageLoaderTest, NonWebAddressesAreNeverRead)
{
    for (const char* address : {"file:///etc/hostname", "qrc:/icons/app.png", "data:image/png;base64,iVBORw0KGgo=",
                                "/tmp/a.png", "http:///nohost.png", "ftp://example.org/a.png", ""}) {
        EXPECT_FALSE(NetworkImageLoader::isFetchable(address)) << address;
        // Each address is refused both by fetchBytes and by request, which is why the loader's own
        // request count stays at 0 below.
        EXPECT_EQ(waitForTask(loader().fetchBytes(address)), std::nullopt) << address;
        loader().request(address);
    }
    EXPECT_EQ(loader().requestCount(), 0);
    EXPECT_TRUE(NetworkImageLoader::isFetchable("https://example.org/a.png"));
    // The scheme check ignores case, and a numeric host with a port passes.
    EXPECT_TRUE(NetworkImageLoader::isFetchable("HTTP://127.0.0.1:9/a.png"));
}

TEST_F(NetworkImageLoaderTest, ASilentHostEndsAtTheLimit)
{
    // The timeout is cut to 300 ms so a reply that never arrives fails quickly and is recorded as
    // a failure.
    ScopedOverride<NetworkImageLoader::Limit> limit(NetworkImageLoader::timeout, std::chrono::milliseconds(300));
    server.route("/silent.png", TestHttpServer::Reply::never());
    EXPECT_EQ(waitForTask(loader().fetchBytes(url("/silent.png"))), std::nullopt);
    EXPECT_TRUE(loader().hasFailed(url("/silent.png")));
}

TEST_F(NetworkImageLoaderTest, CallersOfOneAddressShareOneRequestAndAtMostFourRunAtOnce)
{
    const QByteArray picture = png(4);
    server.setDefaultReply(TestHttpServer::Reply::text(picture, "image/png"));

    QCoro::Task<std::optional<QByteArray>> first = loader().fetchBytes(url("/shared.png"));
    QCoro::Task<std::optional<QByteArray>> second = loader().fetchBytes(url("/shared.png"));
    // Two tasks and one request share "/shared.png", and seven more distinct addresses make 8 in
    // all.
    loader().request(url("/shared.png"));
    for (int i = 0; i < 7; ++i)
        loader().request(url(QStringLiteral("/many%1.png").arg(i)));
    // Eight addresses: four on their way, four waiting their turn.
    EXPECT_EQ(loader().inFlightCount(), NetworkImageLoader::kMaxInFlight);
    // 8 addresses minus the 4 allowed in flight leaves 4 queued.
    EXPECT_EQ(loader().queuedCount(), 4);
    EXPECT_EQ(waitForTask(std::move(first)), picture);
    EXPECT_EQ(waitForTask(std::move(second)), picture);
    // The queued fetches finish in the background, so wait until all 8 are cached.
    LUMORA_WAIT_EQ(loader().cachedCount(), 8);
    EXPECT_EQ(server.requestCount(), 8);
    // Three callers, yet only one request reached the server for the shared address.
    EXPECT_EQ(server.requestsTo("/shared.png").size(), 1);
    EXPECT_EQ(loader().inFlightCount(), 0);
}

TEST_F(NetworkImageLoaderTest, TheLeastRecentlyUsedPictureGoesPastTheCap)
{
    // A 64×64 ARGB32 image decodes to 64·64·4 = 16384 bytes.
    const QByteArray picture = png(64); // 16 KiB decoded
    server.setDefaultReply(TestHttpServer::Reply::text(picture, "image/png"));
    // One entry costs its decoded size plus the encoded body, so the cap below holds exactly three
    // pictures.
    const qint64 one = QImage::fromData(picture).convertToFormat(QImage::Format_ARGB32).sizeInBytes() + picture.size();
    ScopedOverride<qint64> cap(NetworkImageLoader::cacheBytes, 3 * one);

    for (const char* path : {"/a.png", "/b.png", "/c.png"})
        ASSERT_TRUE(waitForTask(loader().fetchBytes(url(path))));
    EXPECT_EQ(loader().cachedCount(), 3);
    // Using "a" makes "b" the oldest.
    EXPECT_FALSE(loader().cached(url("/a.png")).isNull());
    // A fourth picture exceeds the cap. "b" is evicted because reading "a" through cached() made
    // "a" recent.
    ASSERT_TRUE(waitForTask(loader().fetchBytes(url("/d.png"))));
    EXPECT_EQ(loader().cachedCount(), 3);
    EXPECT_LE(loader().cachedBytes(), 3 * one);
    EXPECT_TRUE(loader().cached(url("/b.png")).isNull());
    EXPECT_FALSE(loader().cached(url("/a.png")).isNull());
    EXPECT_FALSE(loader().cached(url("/c.png")).isNull());
    EXPECT_FALSE(loader().cached(url("/d.png")).isNull());
}

TEST_F(NetworkImageLoaderTest, ABodyOverTheCapIsRefused)
{
    // Bigger than the cap but a valid picture header in front.
    QByteArray body = png(2);
    // Pad with zeros so the body is exactly kMaxBodyBytes + 1 bytes, one over the cap, while still
    // starting with a valid PNG header.
    body.append(QByteArray(int(NetworkImageLoader::kMaxBodyBytes) + 1 - int(body.size()), '\0'));
    server.route("/huge.png", TestHttpServer::Reply::text(body, "image/png"));
    EXPECT_EQ(waitForTask(loader().fetchBytes(url("/huge.png"))), std::nullopt);
}

} // namespace lumora_test_unit_orgcodes_network_image_loader_test
