// The README's screenshot tools are described with the argument each takes: a
// tool whose usage line asks for the PNG file it writes is shown with that file
// argument, never among the tools that write into a folder.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace lumora_test_unit_foundation_readme_tools_test {

namespace {

QString sourceRoot() { return QDir::cleanPath(QStringLiteral(LUMORA_FIXTURES_DIR "/../..")); }

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(ReadmeTools, ScreenshotToolsAreShownWithTheArgumentTheyTake)
{
    const QString readme = readAll(sourceRoot() + QStringLiteral("/README.md"));
    ASSERT_FALSE(readme.isEmpty());
    const qsizetype start = readme.indexOf(QStringLiteral("## Screenshots"));
    ASSERT_GE(start, 0);
    const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
    const QString section = readme.mid(start, end < 0 ? -1 : end - start);

    // The tools' usage lines: "Usage: lumora_x [output.png]" names a file.
    const QRegularExpression fileUsage(QStringLiteral("Usage: (lumora_[a-z_]+) (\\[[a-z_]+\\.png\\])"));
    int fileTools = 0;
    const QDir tools(sourceRoot() + QStringLiteral("/tools"));
    for (const QString& name : tools.entryList({QStringLiteral("lumora_*.cpp")}, QDir::Files)) {
        const QString head = readAll(tools.filePath(name)).left(600);
        const QRegularExpressionMatch usage = fileUsage.match(head);
        if (!usage.hasMatch())
            continue;
        ++fileTools;
        const QString tool = usage.captured(1);
        const QString shown = QStringLiteral("`%1 %2`").arg(tool, usage.captured(2));
        EXPECT_TRUE(section.contains(shown)) << "README shows " << tool.toStdString() << " without its file";
        // Named only with its file, never bare in the list of folder tools.
        EXPECT_FALSE(section.contains(QStringLiteral("`%1`").arg(tool))) << tool.toStdString();
    }
    EXPECT_GE(fileTools, 2) << "the contact sheet and the type rows take a file";
}

} // namespace lumora_test_unit_foundation_readme_tools_test
