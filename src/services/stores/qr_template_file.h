#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "models/qr_template.h"

// The template file (".lumoratpl") that carries one design with its pictures
// to another device: {"lumora_template":1,"template":{...},"images":{...}} as
// compact UTF-8 JSON, pictures in base64. Only the format lives here; storing
// what a file brings is the template store's work (QRTemplateService).
class QRTemplateFile {
public:
    // Largest template file accepted, and largest picture inside it.
    static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;
    static constexpr qsizetype kMaxImageBytes = 24 * 1024 * 1024;

    // What a file carries: the design and its pictures.
    struct Content {
        QRTemplate design;
        std::optional<QByteArray> background;
        std::optional<QByteArray> preview;
        std::optional<QByteArray> centerIcon;
    };

    // The file of a design. The design's picture paths are left out: paths of
    // this device mean nothing elsewhere and would only reveal the local folder
    // layout; the pictures travel in "images" instead.
    static QByteArray encode(const Content& content);
    // Reads a file, checked whole before anything is taken from it.
    // std::nullopt for a file that is too large, not UTF-8, not JSON or not a
    // template file; throws for a design or a picture that cannot be read
    // (a picture too large or not base64). Picture paths the sender's design
    // names are dropped: the design read carries none.
    static std::optional<Content> decode(const QByteArray& bytes);

    // The name a template file is shared under: the trimmed name ("template"
    // when blank), each run of characters other than A-Z a-z 0-9 _ - made one
    // "_", then ".lumoratpl".
    static QString fileName(const QString& templateName);
};
