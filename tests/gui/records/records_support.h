/*
 * Seeds the history and created-code JSON files into the shell test's data folder, reads them
 * back, and drives the records screens through the real window. SetUp resets both store singletons
 * after the shell starts; TearDown dismisses any toast, clears the ad override, tears down the
 * shell, then flushes queued writes before resetting the stores again, so nothing written late in
 * one test lands in the next. Tests build data with group() and code(), write it with the seed
 * helpers, open a screen with openRoute, then compare rows() against historyOnDisk() or
 * codesOnDisk().
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "core/file_storage.h"
#include "core/json.h"
#include "core/local_scope.h"
#include "gui/shell/shell_support.h"
#include "models/local_qr_code.h"
#include "models/qr_scan_record.h"
#include "services/ads/ads_service.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/undo_banner.h"

// The real main window on a temporary data folder seeded with history and
// created-code files. Deletions commit after a short delay here; timers of one
// delay fire in the order they were started, so a test that starts a second
// deletion after an undo knows the first timer has fired once the second
// deletion reached the file.
class RecordsWindowTest : public ShellTest {
protected:
    // Applied to UndoTiming::commitMs by m_commit for every test of this fixture; a test needing
    // other timing installs its own ScopedOverride on top.
    static constexpr int kCommitMs = 150;

    void SetUp() override
    {
        ShellTest::SetUp();
        // Both stores start each test from their reset state rather than from what an earlier test
        // loaded.
        QRHistoryService::instance().resetForTesting();
        LocalQRService::instance().resetForTesting();
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        AdsService::instance().setRewardedStepForTesting(nullptr);
        ShellTest::TearDown();
        // The flush comes after the shell is torn down, so writes queued while its screens closed
        // are finished before the stores are reset.
        QRHistoryService::instance().flushPendingWrites();
        LocalQRService::instance().flushPendingWrites();
        QRHistoryService::instance().resetForTesting();
        LocalQRService::instance().resetForTesting();
    }

    static QString historyPath() { return FileStorage::handleFor(LocalScope::fileName("qr_history.json")); }
    static QString codesPath() { return FileStorage::handleFor(LocalScope::fileName("local_qr_codes.json")); }

    // Minutes after 10:00 on a fixed day; at(40) is 10:40, at(-1) is 9:59.
    static QDateTime at(int minute) { return QDateTime(QDate(2026, 4, 2), QTime(10, 0)).addSecs(minute * 60); }

    // A group of `scans` scans of `raw`, the last at `minute`.
    static QRRecordGroup group(const QString& raw, const QString& type, int scans, int minute,
                               ordered_json parsed = ordered_json::object())
    {
        QRRecordGroup g;
        g.rawData = raw;
        g.qrType = type;
        g.parsedData = parsed;
        for (int i = 0; i < scans; ++i) {
            QRScanRecord s;
            s.id = QStringLiteral("%1-scan-%2").arg(raw).arg(i);
            s.rawData = raw;
            s.qrType = type;
            s.parsedData = parsed;
            // The scans sit one minute apart and end at `minute`: with scans 3 and minute 20, i =
            // 0, 1, 2 give minutes 18, 19, 20, with ids raw-scan-0 to raw-scan-2.
            s.scanTime = at(minute - (scans - 1 - i));
            g.scans.append(s);
        }
        // `scans` must be at least 1: with 0, first() and last() run on an empty list.
        g.firstScan = g.scans.first().scanTime;
        g.lastScan = g.scans.last().scanTime;
        return g;
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Creates the parent folder, so seeding works on a fresh data root.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // An ASSERT here returns only from this helper; the calling test keeps running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static void seedHistory(const QList<QRRecordGroup>& groups)
    {
        // The history file is an object with a "groups" array, while the codes file is a bare
        // array.
        ordered_json file = ordered_json::object();
        file["groups"] = ordered_json::array();
        for (const QRRecordGroup& g : groups)
            file["groups"].push_back(g.toJson());
        writeFile(historyPath(), json::dump(file));
    }

    static LocalQRCode code(const QString& id, const QString& type, ordered_json data, int minute,
                            std::optional<QString> label = std::nullopt)
    {
        LocalQRCode c;
        c.id = id;
        c.dataType = type;
        c.data = std::move(data);
        c.displayData = id;
        c.createdAt = at(minute);
        c.label = std::move(label);
        return c;
    }

    static void seedCodes(const QList<LocalQRCode>& codes)
    {
        ordered_json file = ordered_json::array();
        for (const LocalQRCode& c : codes)
            file.push_back(c.toJson());
        writeFile(codesPath(), json::dump(file));
    }

    static std::optional<ordered_json> readJson(const QString& path)
    {
        QFile f(path);
        // A missing or unopenable file gives nullopt.
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return json::parse(f.readAll());
    }

    // The raw data of every group in the history file, with its number of scans.
    static QMap<QString, int> historyOnDisk()
    {
        QMap<QString, int> out;
        const std::optional<ordered_json> file = readJson(historyPath());
        // No file or no "groups" key gives an empty map, which tests read as nothing stored.
        if (!file || !file->contains("groups"))
            return out;
        for (const ordered_json& g : (*file)["groups"])
            out.insert(json::toQString(g["rawData"].get<std::string>()), int(g["scans"].size()));
        return out;
    }

    static QStringList codesOnDisk()
    {
        QStringList out;
        const std::optional<ordered_json> file = readJson(codesPath());
        // A missing file or one that is not an array gives an empty list.
        if (file && file->is_array())
            for (const ordered_json& c : *file)
                out << json::toQString(c["id"].get<std::string>());
        return out;
    }

    // The keys of the list's rows, as shown.
    static QStringList rows(const QRCardList* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->card(i).key;
        return out;
    }

    static void clickRow(QRCardList* list, int row)
    {
        // Scrolling first puts the row inside the viewport so cardRect's center hits it; settle
        // then runs what the click started.
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->cardRect(row).center());
        settle();
    }

    template <typename Screen>
    Screen* openRoute(const QString& route)
    {
        // Returns nullptr when the top page is not a Screen, so callers ASSERT on the result
        // before using it.
        EXPECT_TRUE(app->navigator()->pushRoute(route));
        settle();
        auto* screen = qobject_cast<Screen*>(top());
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));
        }
        return screen;
    }

    // Presses "Delete" in the delete-all question.
    void confirmDeleteAll()
    {
        QWidget* dialog = nullptr;
        auto shown = [&] {
            // Keeps the last visible widget with that name, so a hidden dialog from an earlier
            // delete-all is skipped.
            for (QWidget* d : app->findChildren<QWidget*>(QStringLiteral("deleteAllDialog")))
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        };
        ASSERT_TRUE(QTest::qWaitFor(shown, kEventWaitMs));
        auto* remove = dialog->findChild<QAbstractButton*>(QStringLiteral("deleteButton"));
        ASSERT_NE(remove, nullptr);
        click(remove);
    }

    // Restores commitMs when the fixture is destroyed.
    ScopedOverride<int> m_commit{UndoTiming::commitMs, kCommitMs};
};
