#pragma once

#include <QString>
#include <optional>

// What kind of answer a file operation gave. No operation of FileService
// answers webShare; callers that test for it show their own message that
// sharing is not supported.
enum class FileResultType {
    success,
    error,
    webShare
};

// The answer of a file operation: success, or an error with a message fit to
// be shown to the user unchanged.
struct FileResult {
    bool success = false;
    FileResultType type = FileResultType::error;
    std::optional<QString> message; // none on success

    // The one success answer.
    static FileResult ok() { return FileResult{true, FileResultType::success, std::nullopt}; }
    static FileResult error(const QString& message) { return FileResult{false, FileResultType::error, message}; }

    bool operator==(const FileResult&) const = default;
};
