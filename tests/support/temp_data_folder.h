#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh, empty data folder for one test: every program path (documents,
// preference file, temporary files) points inside it while the object lives,
// and the in-memory state that mirrors those files is dropped.
class TempDataFolder {
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    QString root() const { return m_dir.path(); }
    QString documents() const;
    QString temp() const;
    // Writes bytes to documents/relative (creating folders); returns the full path.
    QString writeDocument(const QString& relative, const QByteArray& bytes) const;
    // Drops cached preference values so the next read loads the file (a restart).
    void simulateRestart() const;

private:
    QTemporaryDir m_dir;
};

// Base fixture for tests that touch program files or preferences.
class DataFolderTest : public ::testing::Test {
protected:
    TempDataFolder data;
};
