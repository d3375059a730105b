// Renders the console's ready-template section to PNG files for looking at it:
//   lumora_console_templates_shots OUT_DIR [WIDTH]
// against a small stand-in of the console's template function served on the
// loopback address by the tool itself (eight rows, some published, with glyph,
// logo and plain centre icons). In English light and dark and in Arabic:
//   tpl_grid_<look>.png         the grid with unpublished cards faded
//   tpl_failed_<look>.png       the load-failed view
//   tpl_drag_<look>.png         a card dragged over another
//   tpl_kinds_<look>.png        the kind dialog of the dice button
//   tpl_random_<look>.png       a random design's preview
//   tpl_publish_<look>.png      the name dialog of a design published from this device, with its note
//   tpl_detail_<look>.png       the detail page of a row with glyph and logo
//   tpl_test_<look>.png         the detail page's test result
//   tpl_name_<look>.png         the detail page with its name card opened by a tap
//   tpl_switched_ar-<theme>.png that page, opened in English, after the language turned Arabic
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/my_app.h"
#include "core/json.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_dialogs.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/console/console_grid.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "widgets/settings/animated_settings_card.h"

#include "support/shot_session.h"

namespace lumora_tool_console_templates_shots {

namespace {

using shot::run;
using shot::settle;

// Builds one row in the shape the stub returns for "list". The template's fields come from i, so
// the eight rows differ in name and shapes. For example, i = 4 gets box shape QRBoxShape(1), eye
// frame QREyeFrameShape(1) and eye ball QREyeBallShape(2).
ordered_json shotRow(int i, bool published, const char* builtin, QRgb dark, QRgb light)
{
    QRTemplate t;
    t.id = QStringLiteral("tpl_%1").arg(i);
    // With i below 8, i % 8 picks names[i]. Row 2 gets an empty name and row 4 a long one.
    const QString names[] = {QStringLiteral("Ocean"),
                             QStringLiteral("Sunset"),
                             QString(),
                             QStringLiteral("Forest"),
                             QStringLiteral("Night sky with a very long name"),
                             QStringLiteral("Coral"),
                             QStringLiteral("Mint"),
                             QStringLiteral("Plum")};
    t.name = names[i % 8];
    // Every row gets the same fixed creation time, so the shots come out the same on every run.
    t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    t.type = QRTemplateType::premium;
    t.styleOptions.colors.dark = dark;
    t.styleOptions.colors.light = light;
    t.styleOptions.size.boxShape = QRBoxShape(i % 3);
    t.styleOptions.size.eyeFrameShape = QREyeFrameShape(i % 3);
    t.styleOptions.size.eyeBallShape = QREyeBallShape((i + 1) % 3);
    ordered_json r = ordered_json::object();
    r["id"] = QStringLiteral("row%1").arg(i).toStdString();
    // Row 0's name is a JSON string holding a name per language. The other rows carry the
    // template's plain name, so row 2's name is empty.
    r["name"] = i == 0 ? ordered_json(R"({"en":"Ocean","ar":"المحيط"})") : ordered_json(json::toStd(t.name));
    // A null icon pointer becomes JSON null, which gives those rows the plain centre.
    r["builtin_icon"] = builtin ? ordered_json(builtin) : ordered_json(nullptr);
    r["published"] = published;
    r["sort_order"] = i;
    r["template"] = t.toJson();
    return r;
}

// A stand-in of the console's template function: "list" answers the rows (or
// a failure while `failing` is set); the other actions succeed.
class StubFunction : public QObject {
public:
    // Read on each "list" request, so flipping it changes the next load. run() sets it only around
    // the failed tab.
    bool failing = false;

    StubFunction()
    {
        // Port 0 lets the system pick a free loopback port; url() reads it back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        // Each accepted socket sends its readyRead to serve(). A request may arrive in several
        // pieces, so serve() buffers per socket.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
        // darks and icons are indexed by row. Rows where i % 3 == 1 (rows 1, 4 and 7) are
        // unpublished, and only row 4 gets a cream light colour instead of white.
        const QRgb darks[] = {0xFF0D47A1, 0xFFBF360C, 0xFF1B5E20, 0xFF4A148C,
                              0xFF000000, 0xFFC2185B, 0xFF00695C, 0xFF6A1B9A};
        const char* icons[] = {"brand:wifi", "brand:instagram+logo", nullptr, "app_logo", "brand:whatsapp", nullptr,
                               "brand:url",  "brand:email+logo"};
        m_rows = ordered_json::array();
        for (int i = 0; i < 8; ++i)
            m_rows.push_back(shotRow(i, i % 3 != 1, icons[i], darks[i], i == 4 ? 0xFFFFF8E1 : 0xFFFFFFFF));
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    // Adds the new bytes to the socket's buffer and returns until the headers and the full body
    // have arrived; a later readyRead picks up where it stopped. For example, if the headers end
    // at offset 100 with Content-Length 30, it waits for 134 bytes.
    void serve(QTcpSocket* socket)
    {
        m_buffers[socket] += socket->readAll();
        QByteArray& buffer = m_buffers[socket];
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        // Headers are matched case-insensitively. mid(15) skips the 15 characters of
        // "content-length:", and trimmed() drops the space and the '\r' left by splitting on '\n'.
        for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Without a Content-Length header the length stays 0, so the request is answered as soon
        // as the headers end.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray bodyBytes = buffer.mid(headerEnd + 4, length);
        m_buffers.remove(socket);
        // A body that fails to parse becomes an empty object, so action is empty and the reply is
        // a plain success.
        const ordered_json body = json::parse(bodyBytes).value_or(ordered_json::object());
        const std::string action = body.value("action", std::string());
        ordered_json reply;
        if (action == "list")
            reply = failing ? ordered_json{{"success", false}} : ordered_json{{"success", true}, {"templates", m_rows}};
        else if (action == "save") {
            ordered_json saved = body;
            if (!saved.contains("id"))
                saved["id"] = "new";
            reply = ordered_json{{"success", true}, {"template", saved}};
        } else
            reply = ordered_json{{"success", true}};
        const QByteArray out = json::dump(reply);
        // The reply states its length and closes the connection, so each request uses its own
        // socket and its buffer entry is already removed.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(out.size()) + "\r\n\r\n" + out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    ordered_json m_rows;
};

// Returns the most recently opened overlay, or nullptr when none is open. The waits below compare
// its objectName to tell which dialog is showing.
QWidget* topOverlay(MyApp& window)
{
    const QList<QWidget*> all = window.overlays()->contents();
    return all.isEmpty() ? nullptr : all.last();
}

// The short settle lets the closed overlays disappear before the next step.
void closeOverlays(MyApp& window)
{
    window.overlays()->closeAll();
    settle(150);
}

} // namespace

int run(int argc, char** argv)
{
    shot::useOffscreen();
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: lumora_console_templates_shots OUT_DIR [WIDTH]");
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    // WIDTH defaults to 1100. A value that does not parse as a number gives 0.
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1100;
    const shot::DataFolder data;
    // The stub must exist before useBackend, because the backend URL comes from the port it was
    // given.
    StubFunction stub;
    shot::useBackend(stub.url().toUtf8().constData(), "shot-anon-key");

    // One custom design of this device for the publish dialog.
    QRStyleOptions mine;
    mine.colors.dark = 0xFF283593;
    // Saves one custom design before the window exists, so the publish flow has a design of this
    // device to offer. shot::run waits for the task.
    run(QRTemplateService::saveTemplate(QStringLiteral("My blue design"), QString(), mine, true, 0.5, 0.5, 0.25));
    // A fixed seed makes the random preview the same on each run.
    TemplateRandomizer::seed(7);

    MyAppValues values;
    MyApp window(values);
    shot::showWindow(window, width, 780);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix =
            QStringLiteral("_") + shot::pageSuffix(QString::fromLatin1(look.lang), look.dark) + QStringLiteral(".png");
        nav->popToRoot();
        // The tab hands its publish action to this callback. If it never does, publish stays empty
        // and the publish shot is skipped.
        std::function<void()> publish;
        auto* tab = new AdminTemplatesTab(QStringLiteral("ORG1"), QStringLiteral("DEV1"), QStringLiteral("tok"),
                                          [&publish](std::function<void()> action) { publish = std::move(action); });
        nav->pushAndForget(tab);
        shot::waitUntil([&] { return !tab->isLoading(); });
        settle(1200);
        shot::saveGrab(&window, out + QStringLiteral("/tpl_grid") + suffix);

        // A held press on the second card, dragged over the fourth.
        const QList<QWidget*> cards = tab->grid()->cards();
        // The drag shot is taken only when at least four cards exist, since it uses cards 1 and 3.
        if (cards.size() > 3) {
            QWidget* from = cards.at(1);
            const QPoint start = from->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, start, from->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                              {});
            QApplication::sendEvent(from, &press);
            // The press is held until the drag ghost appears, waiting up to 3000 ms. Only then is
            // the move sent.
            shot::waitUntil([&] { return tab->findChild<QWidget*>(QStringLiteral("tplDragGhost")) != nullptr; }, 3000);
            // The target is offset (10, 6) from the fourth card's centre and kept in global
            // coordinates. It is mapped into the dragged card's coordinates because every event
            // goes to that card.
            const QPoint target = cards.at(3)->mapToGlobal(cards.at(3)->rect().center() + QPoint(10, 6));
            // A move carries no triggering button, only LeftButton in the held-buttons state.
            QMouseEvent move(QEvent::MouseMove, from->mapFromGlobal(target), target, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(from, &move);
            settle(200);
            shot::saveGrab(&window, out + QStringLiteral("/tpl_drag") + suffix);
            // Dropped back on its own cell: nothing moves.
            QMouseEvent release(QEvent::MouseButtonRelease, start, from->mapToGlobal(start), Qt::LeftButton,
                                Qt::NoButton, {});
            QApplication::sendEvent(from, &release);
            settle(200);
        }

        // Opens the kind dialog of the dice button and takes its shot before any kind is chosen.
        tab->pickKindThenRandomize();
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/tpl_kinds") + suffix);
        // Clicks the wifi tile if the dialog has one. Otherwise the wait below runs until its 60 s
        // limit.
        if (QWidget* dialog = topOverlay(window)) {
            if (auto* wifi = dialog->findChild<QAbstractButton*>(QStringLiteral("kindTile_wifi")))
                wifi->click();
        }
        shot::waitUntil(
            [&] {
                return topOverlay(window) && topOverlay(window)->objectName() == QStringLiteral("tplRandomPreview");
            },
            60000);
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/tpl_random") + suffix);
        closeOverlays(window);

        if (publish) {
            publish();
            shot::waitUntil([&] { return topOverlay(window) != nullptr; });
            settle(300);
            if (QWidget* picker = topOverlay(window)) {
                // Clicks the first button named with the "tplSource_" prefix to choose a source,
                // which leads to the publish dialog.
                for (QAbstractButton* b : picker->findChildren<QAbstractButton*>()) {
                    if (b->objectName().startsWith(QStringLiteral("tplSource_"))) {
                        b->click();
                        break;
                    }
                }
            }
            shot::waitUntil([&] {
                return topOverlay(window) && topOverlay(window)->objectName() == QStringLiteral("tplPublishDialog");
            });
            settle(300);
            shot::saveGrab(&window, out + QStringLiteral("/tpl_publish") + suffix);
            closeOverlays(window);
        }

        // Row 1 is the one whose icon combines a glyph with a logo.
        tab->openDetail(QStringLiteral("row1"));
        settle(1500);
        shot::saveGrab(&window, out + QStringLiteral("/tpl_detail") + suffix);
        // The test and name shots are taken only if the pushed top page really is a detail page.
        if (auto* page = qobject_cast<AdminTemplateDetailPage*>(nav->top())) {
            page->runTest();
            shot::waitUntil(
                [&] {
                    return topOverlay(window) && topOverlay(window)->objectName() == QStringLiteral("tplTestResult");
                },
                30000);
            settle(300);
            shot::saveGrab(&window, out + QStringLiteral("/tpl_test") + suffix);
            closeOverlays(window);
            settle(300);
            // A tap is simulated by a single release at the centre of the card's header.
            if (auto* card = page->findChild<AnimatedSettingsCard*>(QStringLiteral("tplNameCard"))) {
                const QPointF at = card->headerRect().center();
                QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                    {});
                QCoreApplication::sendEvent(card, &release);
                // Waits for the card's expand animation plus a margin before the shot.
                settle(AnimatedSettingsCard::kAnimationMs + 300);
                shot::saveGrab(&window, out + QStringLiteral("/tpl_name") + suffix);
            }
            // The open page follows a change of language.
            if (QLatin1String(look.lang) == QLatin1String("en")) {
                // The name card closed, so the switches below it show too.
                if (auto* card = page->findChild<AnimatedSettingsCard*>(QStringLiteral("tplNameCard")))
                    card->setExpanded(false);
                settle(AnimatedSettingsCard::kAnimationMs + 300);
                // The language switches to Arabic while the page opened in English stays on the
                // stack.
                shot::applyLook(ctx, "ar", look.dark);
                settle(600);
                shot::saveGrab(&window,
                               out + QStringLiteral("/tpl_switched_")
                                   + shot::pageSuffix(QStringLiteral("ar"), look.dark) + QStringLiteral(".png"));
                // Restores the loop's look so the failed-tab shot below uses this pass's language.
                shot::applyLook(ctx, look.lang, look.dark);
                settle(300);
            }
        }

        nav->popToRoot();
        // Set before the tab is created, because creating it starts the "list" load.
        stub.failing = true;
        // This tab gets no token and no publish callback.
        auto* failedTab = new AdminTemplatesTab(QStringLiteral("ORG1"), QStringLiteral("DEV1"), QString(), {});
        nav->pushAndForget(failedTab);
        shot::waitUntil([&] { return !failedTab->isLoading(); });
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/tpl_failed") + suffix);
        // Cleared so the next look's grid loads its rows again.
        stub.failing = false;
    }
    nav->popToRoot();
    return 0;
}

} // namespace lumora_tool_console_templates_shots
