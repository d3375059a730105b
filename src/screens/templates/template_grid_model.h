#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>

#include "models/qr_template.h"

// The templates of the selection grid as a list model: one row per template,
// in list order. Thumbnails are asked for only when a card is painted, read
// and rendered off the UI thread (QRTemplatePreview::thumbnail) and kept per
// row until the list or the thumbnail size changes.
class TemplateGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TemplateIdRole = Qt::UserRole + 1,
        FavoriteRole,
        SessionRole,
    };

    explicit TemplateGridModel(QObject* parent = nullptr);

    // Replaces the list; `sessionIds` names the templates held for this run only.
    void setTemplates(QList<QRTemplate> templates, QSet<QString> sessionIds = {});
    const QList<QRTemplate>& templates() const { return m_templates; }
    const QRTemplate& at(int row) const { return m_templates.at(row); }
    int rowOf(const QString& id) const;
    bool isSession(const QString& id) const { return m_sessionIds.contains(id); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Size in device pixels the thumbnails are scaled to; a change drops them.
    void setThumbnailSize(QSize size);
    QSize thumbnailSize() const { return m_thumbSize; }
    // The row's thumbnail when loaded (null otherwise); asks for it once when
    // it is not there yet. `live` tells whether it is a live render.
    QImage thumbnail(int row, bool* live = nullptr);
    bool hasThumbnail(int row) const;

    // Columns of the grid for the width available to it.
    static int columnsFor(int width);

Q_SIGNALS:
    void thumbnailReady(int row);

private:
    QCoro::Task<> load(QString id, QRTemplate tpl, QSize size, quint64 generation);

    struct Thumb {
        QImage image;
        bool live = false;
    };
    QList<QRTemplate> m_templates;
    QSet<QString> m_sessionIds;
    QHash<QString, Thumb> m_thumbs;
    QSet<QString> m_pending;
    QSize m_thumbSize;
    quint64 m_generation = 0;
};
