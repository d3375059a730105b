#pragma once

#include <QString>

// The one place every program path comes from, so tests can point all of them
// at a temporary folder.
class AppPaths {
public:
    // The application documents folder (created on demand by callers that write).
    static QString documentsDir();
    // The JSON file of the preference store.
    static QString preferencesFile();
    // Folder for temporary files (screen captures, scanned images).
    static QString tempDir();
    // The user's own folder for files handed to the share sheet: in the user's runtime
    // folder (else the cache folder), never the temporary folder all users share.
    static QString shareDir();
    // The user's own folder for the pictures of screen scans (the whole screen
    // while the code is selected, the selection until the scan has been read):
    // in the user's runtime folder (else the cache folder), never the temporary
    // folder all users share.
    static QString screenScanDir();
    // Makes the folder (and its parents) and leaves it readable by the user
    // alone; false when it cannot be made so or is a link to elsewhere.
    static bool makePrivateDir(const QString& dir);
    // The user's downloads and documents folders as the system names them;
    // either may not exist (or be empty when the system has none).
    static QString downloadsDir();
    static QString userDocumentsDir();

    // Redirects every path below `root` (documents/, config/, tmp/, share/, screen/,
    // Downloads/, Documents/); an empty root restores the platform folders.
    static void setRootForTesting(const QString& root);
};
