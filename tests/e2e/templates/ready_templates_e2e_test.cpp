// Ready-made templates end to end: the operator adds one to the real
// lumora-backend with its --add-template command, the program fetches the
// published list over HTTP and makes the row a usable template.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "config/backend_config.h"
#include "core/file_storage.h"
#include "core/json.h"
#include "services/templates/ready_templates_service.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_templates_ready_templates_e2e_test {

namespace {

const QString kKey = QStringLiteral("ready-e2e-key");

// Runs one admin command of the server on the database; its printed output.
QString runAdmin(const QTemporaryDir& dir, const QStringList& command)
{
    QProcess admin;
    admin.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                QStringList{QStringLiteral("--db"), dir.filePath(QStringLiteral("db.sqlite")), QStringLiteral("--media"),
                            dir.filePath(QStringLiteral("media"))}
                    + command);
    EXPECT_TRUE(admin.waitForFinished(60000));
    EXPECT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    return QString::fromUtf8(admin.readAllStandardOutput()).trimmed();
}

TEST(ReadyTemplatesEndToEnd, TemplateAddedByTheOperatorIsFetchedAndMaterialized)
{
    QTemporaryDir dir;
    QRTemplate design;
    design.id = QStringLiteral("seed");
    design.name = QStringLiteral("Sunrise");
    design.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    design.type = QRTemplateType::premium;
    design.styleOptions.colors.dark = 0xFF8E24AA;
    design.centerIconPath = QStringLiteral("/home/operator/icon.png");
    ordered_json request = ordered_json::object();
    // Names by language, as the console writes them: the JSON text of the map.
    request["name"] = R"({"en":"Sunrise","fr":"Lever du soleil"})";
    request["template"] = design.toJson();
    request["builtin_icon"] = "brand:whatsapp+logo";
    request["sort_order"] = 2;
    request["published"] = true;
    QFile file(dir.filePath(QStringLiteral("template.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::dump(request));
    file.close();
    request["published"] = false;
    request["name"] = "Hidden";
    QFile hidden(dir.filePath(QStringLiteral("hidden.json")));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write(json::dump(request));
    hidden.close();

    const QString id = runAdmin(dir, {QStringLiteral("--add-template"), file.fileName()});
    ASSERT_FALSE(id.isEmpty());
    runAdmin(dir, {QStringLiteral("--add-template"), hidden.fileName()});

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                  dir.filePath(QStringLiteral("db.sqlite")), QStringLiteral("--media"),
                  dir.filePath(QStringLiteral("media")), QStringLiteral("--anon-key"), kKey});
    ASSERT_TRUE(server.waitForStarted());
    QString url;
    QByteArray output;
    const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += server.readAll();
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(output));
        if (m.hasMatch())
            url = m.captured(1);
        return !url.isEmpty() || server.state() == QProcess::NotRunning;
    }, 60000)) << output.toStdString();
    ASSERT_FALSE(url.isEmpty()) << output.toStdString();

    TempDataFolder data;
    BackendConfig config = BackendConfig::defaults();
    config.baseUrl = url;
    config.anonKey = kKey;
    BackendConfig::setCurrent(config);
    ReadyTemplatesService::resetForTesting();

    const QList<ReadyTemplate> rows = waitForTask(ReadyTemplatesService::fetchPublished());
    ASSERT_EQ(rows.size(), 1);
    const ReadyTemplate& row = rows.first();
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.displayName(QStringLiteral("fr")), QStringLiteral("Lever du soleil"));
    EXPECT_TRUE(row.published);
    EXPECT_EQ(row.sortOrder, 2);
    EXPECT_EQ(row.design.styleOptions.colors.dark, 0xFF8E24AAu);
    EXPECT_FALSE(row.design.centerIconPath);

    const QRTemplate made = waitForTask(ReadyTemplatesService::materialize(row));
    ASSERT_TRUE(made.centerIconPath);
    EXPECT_EQ(*made.centerIconPath, FileStorage::handleFor(ReadyTemplatesService::badgeFileName("whatsapp", true)));
    EXPECT_TRUE(made.lockedCenterIcon);
    QImage badge;
    EXPECT_TRUE(badge.load(*made.centerIconPath));
    EXPECT_FALSE(badge.isNull());

    ReadyTemplatesService::resetForTesting();
    BackendConfig::reset();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(10000));
}

} // namespace

} // namespace lumora_test_e2e_templates_ready_templates_e2e_test
