#pragma once
// Files a test writes, and waits for files an operation writes.
//
// TestOutputFolder: a folder of the running test's own (a QTemporaryDir named
// after the test, removed with it) for every file a test writes or has the
// program write: copies of the suite running at once never share a name, and
// no file outlives its test. Never use fixed names in QDir::temp().
//
//   TestOutputFolder out;                    // a fixture member or a local
//   const QString png = out.file(QStringLiteral("request.png"));
//
// fileComplete(path): the file is there and whole (a PDF up to its %%EOF, a
// PNG up to its IEND chunk, anything else not empty).
//
// FreshFile: a file the action about to start writes; ready() holds once the
// file is complete and differs from what stood there when the watch began.
// Prefer the operation's own end when there is one (ShareCapture::finished,
// a task through waitForTask, a finished signal through QSignalSpy).
//
//   FreshFile report(out.file(QStringLiteral("report.pdf")));
//   QTest::mouseClick(exportButton, Qt::LeftButton);
//   LUMORA_WAIT_UNTIL(report.ready());

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

class TestOutputFolder {
public:
    TestOutputFolder()
        : m_dir(QDir::tempPath() + QStringLiteral("/lumora-") + testName() + QStringLiteral("-XXXXXX"))
    {
    }
    TestOutputFolder(const TestOutputFolder&) = delete;
    TestOutputFolder& operator=(const TestOutputFolder&) = delete;

    QString path() const { return m_dir.path(); }
    // A path for `name` inside the folder (created when it holds subfolders).
    QString file(const QString& name) const
    {
        const QString full = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(full).absolutePath());
        return full;
    }

private:
    // The running test's name, fit for a file name.
    static QString testName()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = info
            ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name())
            : QStringLiteral("test");
        return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_")).left(80);
    }

    QTemporaryDir m_dir;
};

inline bool fileComplete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const qint64 tail = qMin<qint64>(file.size(), 64);
    if (!file.seek(file.size() - tail))
        return false;
    const QByteArray end = file.read(tail);
    if (suffix == QLatin1String("pdf"))
        return end.trimmed().endsWith("%%EOF");
    if (suffix == QLatin1String("png"))
        return end.endsWith(QByteArray::fromHex("0000000049454e44ae426082"));
    return true;
}

class FreshFile {
public:
    explicit FreshFile(QString path)
        : m_path(std::move(path))
    {
        const QFileInfo before(m_path);
        m_existed = before.exists();
        m_modified = before.lastModified();
        m_size = before.size();
    }

    QString path() const { return m_path; }
    bool ready() const
    {
        QFileInfo now(m_path);
        if (!now.exists() || !fileComplete(m_path))
            return false;
        return !m_existed || now.lastModified() != m_modified || now.size() != m_size;
    }

private:
    QString m_path;
    bool m_existed = false;
    QDateTime m_modified;
    qint64 m_size = 0;
};
