#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "models/qr_template.h"
#include "services/stores/qr_template_file.h"

// The user's design templates on this device: the list of template JSON texts
// in the scoped preference "qr_templates", their pictures as files
// "bg_<id>.png", "preview_<id>.png" and "icon_<id>.png" in the scoped template
// folder. It exports templates to, and imports them from, the template file
// (".lumoratpl", format in QRTemplateFile) that carries one design with its
// pictures to another device.
//
// Static operations with no state in memory: each reads what it needs from
// storage and writes the whole list back. Nothing is thrown; failures give the
// neutral result (false, nothing, an empty list). The work of each operation
// runs from start to end without giving the event loop back, so two changing
// operations can never interleave.
class QRTemplateService {
public:
    // Largest template file accepted by the imports, and largest picture inside it.
    static constexpr qsizetype kMaxTemplateFileBytes = QRTemplateFile::kMaxFileBytes;
    static constexpr qsizetype kMaxImageBytes = QRTemplateFile::kMaxImageBytes;

    // All stored templates, newest createdAt first. Entries that cannot be read
    // are left out; the others are still listed.
    static QCoro::Task<QList<QRTemplate>> getTemplates();
    static QCoro::Task<QList<QRTemplate>> getTemplatesByType(QRTemplateType type = QRTemplateType::custom);
    static QCoro::Task<QList<QRTemplate>> getFavoriteTemplates();

    // Stores a new custom template with the given pictures; true when the list was written.
    static QCoro::Task<bool> saveTemplate(QString name, QString description, QRStyleOptions styleOptions, bool isMerged,
                                          double qrX, double qrY, double qrScale,
                                          std::optional<QByteArray> backgroundBytes = std::nullopt,
                                          std::optional<QByteArray> previewBytes = std::nullopt,
                                          std::optional<QByteArray> centerIconBytes = std::nullopt);
    // Rewrites a stored template; given pictures replace the old files, and
    // removeCenterIcon deletes the centre icon (any new icon bytes are then ignored).
    static QCoro::Task<bool> updateTemplate(QString id, QString name, QString description, QRStyleOptions styleOptions,
                                            bool isMerged, double qrX, double qrY, double qrScale,
                                            std::optional<QByteArray> backgroundBytes = std::nullopt,
                                            std::optional<QByteArray> previewBytes = std::nullopt,
                                            std::optional<QByteArray> centerIconBytes = std::nullopt,
                                            bool removeCenterIcon = false);
    static QCoro::Task<bool> deleteTemplate(QString id);
    static QCoro::Task<bool> toggleFavorite(QString id);
    // Stores a custom copy of a template (its background and centre icon, no preview).
    static QCoro::Task<std::optional<QRTemplate>> duplicateAsCustom(QRTemplate source,
                                                                    std::optional<QString> newName = std::nullopt);
    // Deletes the picture files of session-only templates of earlier runs.
    static QCoro::Task<> clearSessionBlobs();

    // The template file of a stored template, with the pictures its paths name
    // (QRTemplateFile::encode); empty when it cannot be made.
    static QCoro::Task<QByteArray> exportTemplateBytes(QRTemplate tpl);
    // Reads a template file and stores its design as a new template.
    static QCoro::Task<std::optional<QRTemplate>> importTemplateBytes(QByteArray bytes);
    // Reads a template file into a template kept only for this run; its picture
    // files are listed in "tpl_session_blobs" for a later clearSessionBlobs.
    static QCoro::Task<std::optional<QRTemplate>> importTemplateSessionBytes(QByteArray bytes);

    // The name a template file is shared under (QRTemplateFile::fileName).
    static QString templateFileName(const QString& templateName);

    // Storage names (scoped).
    static QString listKey();
    static QString sessionBlobsKey();
};
