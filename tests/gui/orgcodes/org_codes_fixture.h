/*
 * Runs the organisation's code screen against a scripted HTTP server. answer() returns PNG bytes
 * for "/img/" paths and handles "image_codes" actions on the JSON body against the rows vector,
 * recording requests in counters and lists that tests read. Tests shape rows with seed(), row()
 * and ownAll() before open() pushes the screen, then move the undo delays through clock.
 * listFails, scansFail, refuse and expireReply choose failing or altered answers. SetUp and
 * TearDown clear ProCache and reset the image loader so that no cached list or picture carries
 * over between tests.
 */
#pragma once

// The organisation's code list in a root window against a scripted backend:
// the "image_codes" function over a list of code rows the test shapes, pictures
// under "/img/", and the undo delays on a clock the test moves itself.
#include <QImage>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/org/smart_account_codes_screen.h"
#include "services/backend/pro_cache.h"
#include "services/files/network_image_loader.h"
#include "support/manual_undo_clock.h"
#include "support/png_bytes.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/records/qr_card_list.h"

class OrgCodesFixture : public OrgScreenTest {
protected:
    using Reply = TestHttpServer::Reply;
    using Request = TestHttpServer::Request;

    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // English strings are loaded so that loc() in tests returns the text the screen shows;
        // waitFor blocks until the coroutine finishes.
        QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
        ProCache::clear();
        NetworkImageLoader::instance().reset();
        // The handler captures this, so each request reads the fixture's current rows and flags,
        // not their values at SetUp.
        server.setHandler([this](const Request& r) { return answer(r); });
    }
    void TearDown() override
    {
        ProCache::clear();
        NetworkImageLoader::instance().reset();
        OrgScreenTest::TearDown();
    }

    // Solid square PNG bytes; every picture path other than missing.png gets this same default
    // image.
    static QByteArray png(QRgb color = 0xFF1E88E5, int side = 24)
    {
        return solidPng(QSize(side, side), QColor::fromRgba(color));
    }

    // A backend row; minutes order the creation times.
    static ordered_json row(const QString& fullCode, const char* type, int minute, const char* status = "active")
    {
        ordered_json r = ordered_json::object();
        r["id"] = json::toStd(fullCode);
        r["full_code"] = json::toStd(fullCode);
        r["org_code"] = "ORG1";
        r["seq_number"] = minute;
        r["data_type"] = type;
        r["status"] = status;
        r["visibility"] = "public_direct";
        r["scan_count"] = 0;
        // created_at is a fixed base time plus minute minutes, in ISO form, so a larger minute
        // means a later creation; seq_number carries the same number.
        r["created_at"] =
            QDateTime(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC).addSecs(minute * 60).toString(Qt::ISODate).toStdString();
        return r;
    }
    void seed(int count)
    {
        rows.clear();
        // Row i gets minute 100 - i, so C1 is the newest. With count 3 the minutes are 99, 98 and
        // 97, and tests expect C1, C2, C3 in that order, with a row at minute 200 placed ahead of
        // them.
        for (int i = 1; i <= count; ++i)
            rows.push_back(row(QStringLiteral("ORG1-C%1").arg(i), "url", 100 - i));
    }
    // Every row made by this device (a member's page deletes only its own codes).
    void ownAll()
    {
        // The creator code matches the deviceCode that open() passes, so a member's page treats
        // every row as its own.
        for (ordered_json& r : rows)
            r["creator_device_code"] = "dev-gui-000111";
    }

    // Returns nullopt for unscripted paths and for unknown actions.
    std::optional<Reply> answer(const Request& r)
    {
        if (r.path.startsWith(QStringLiteral("/img/"))) {
            // missing.png gets an HTML body with status 404, so image handling is tested against
            // an error page rather than a picture.
            if (r.path.endsWith(QStringLiteral("missing.png")))
                return Reply::text("<html><body>404 Not Found</body></html>", "text/html", 404);
            return Reply::text(png(), "image/png");
        }
        if (r.path != QStringLiteral("/functions/v1/image_codes"))
            return std::nullopt;
        const ordered_json body = r.json();
        // Missing keys default to empty strings, so a body without an action reaches the final
        // nullopt.
        const std::string action = body.value("action", "");
        const QString full = QString::fromStdString(body.value("full_code", ""));
        if (action == "list_org_codes") {
            // listed counts every list request, failed ones included, so tests can tell whether a
            // reload happened.
            ++listed;
            if (listFails)
                return Reply::json({{"success", false}});
            return Reply::json({{"success", true}, {"codes", rows}});
        }
        if (action == "delete_code") {
            // The code is recorded before the refusal check, so refused deletions also appear in
            // deleted.
            deleted << full;
            if (refuse.contains(full))
                return Reply::json({{"success", false}, {"message", "forbidden"}});
            // A successful deletion removes the row, so later list answers no longer hold it.
            std::erase_if(rows, [&](const ordered_json& c) { return c.value("full_code", "") == full.toStdString(); });
            return Reply::json({{"success", true}});
        }
        if (action == "toggle_status") {
            for (ordered_json& c : rows)
                if (c.value("full_code", "") == full.toStdString()) {
                    // Flips "paused" to "active" and any other status to "paused". An unknown code
                    // gets success false.
                    c["status"] = c.value("status", "") == "paused" ? "active" : "paused";
                    return Reply::json({{"success", true}, {"new_status", c["status"]}});
                }
            return Reply::json({{"success", false}});
        }
        if (action == "expire_code") {
            // Only expireReply decides the answer; the row's status is left unchanged.
            expired << full;
            return Reply::json(expireReply);
        }
        if (action == "list_scans") {
            scansAsked << full;
            if (scansFail)
                return Reply::json({{"success", false}});
            // Every log starts with this scan, so reports always contain its city; moreScans
            // entries follow it.
            ordered_json scan{{"device_code", "dev-scanner-1"},
                              {"method", "app"},
                              {"scanned_at", "2026-04-02T10:00:00Z"},
                              {"country", "Türkiye"},
                              {"city", "Izmir"},
                              {"os_name", "Android"},
                              {"is_mobile", true},
                              {"member_name", "Deniz"}};
            ordered_json log = ordered_json::array({scan});
            for (const ordered_json& more : moreScans)
                log.push_back(more);
            return Reply::json({{"success", true}, {"scans", log}});
        }
        return std::nullopt;
    }

    // admin sets isAdmin. With waitLoaded it waits until the body leaves loading and records a
    // non-fatal failure after kEventWaitMs. It returns null if the top page is not a codes screen.
    SmartAccountCodesScreen* open(bool admin = true, bool waitLoaded = true)
    {
        QVariantMap arguments{{"orgCode", "ORG1"}, {"deviceCode", "dev-gui-000111"}, {"isAdmin", admin}};
        arguments.insert(QStringLiteral("sessionToken"), QStringLiteral("owner-token"));
        nav->pushRoute(PageRoutes::orgCodes, arguments);
        auto* screen = qobject_cast<SmartAccountCodesScreen*>(nav->top());
        if (screen && waitLoaded) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen->body() != SmartAccountCodesScreen::Body::loading; },
                                        kEventWaitMs));
        }
        return screen;
    }

    static QStringList rowKeys(SmartAccountCodesScreen* screen)
    {
        QStringList keys;
        // Card keys in display order; tests show a pending deletion as its code prefixed with
        // "undo_".
        for (int i = 0; i < screen->list()->count(); ++i)
            keys << screen->list()->card(i).key;
        return keys;
    }
    static void clickRow(QRCardList* list, int row, QPoint offset = {})
    {
        // Scrolling first puts the card's rect inside the viewport before the click; offset moves
        // the click away from the card's centre.
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->cardRect(row).center() + offset);
    }
    // Tests expect an empty string when no toast is showing.
    static QString toast() { return CustomSnackBar::currentToastMessage(); }

    std::vector<ordered_json> rows;
    // Default expiry answer: success, with three scans refunded.
    ordered_json expireReply{{"success", true}, {"scans_refunded", 3}};
    bool listFails = false;
    bool scansFail = false;
    ordered_json moreScans = ordered_json::array(); // after the one scan every log holds
    int listed = 0;
    QStringList deleted;
    QStringList expired;
    QStringList scansAsked;
    // Codes whose delete_code request the scripted backend answers with failure.
    QSet<QString> refuse;
    ManualUndoClock clock;
};
