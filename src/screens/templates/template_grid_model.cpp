/*
 * Backs the template grid with a list model whose rows are the templates in list order, exposing
 * name, id, favourite flag and session membership through roles. Thumbnails load lazily:
 * thumbnail() returns a null image and starts one load per id, and load() awaits the rendered
 * image, caches it and signals the row so the view repaints. A generation counter goes up whenever
 * the list or the thumbnail size changes, so loads that finish after such a change throw their
 * result away.
 */
#include "screens/templates/template_grid_model.h"

#include <QPointer>

#include "qr/render/render_util.h"
#include "widgets/common/qr_template_preview.h"

TemplateGridModel::TemplateGridModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TemplateGridModel::setTemplates(QList<QRTemplate> templates, QSet<QString> sessionIds)
{
    beginResetModel();
    m_templates = std::move(templates);
    m_sessionIds = std::move(sessionIds);
    m_thumbs.clear();
    m_pending.clear();
    // Raising the generation inside the reset makes every load still running for the old list
    // discard its image rather than cache it under an id that may now mean another template.
    ++m_generation;
    endResetModel();
}

int TemplateGridModel::rowOf(const QString& id) const
{
    for (int i = 0; i < m_templates.size(); ++i) {
        if (m_templates[i].id == id)
            return i;
    }
    return -1;
}

int TemplateGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_templates.size());
}

QVariant TemplateGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_templates.size())
        return QVariant();
    const QRTemplate& t = m_templates[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return t.name;
    case TemplateIdRole:
        return t.id;
    case FavoriteRole:
        return t.isFavorite;
    case SessionRole:
        return m_sessionIds.contains(t.id);
    default:
        return QVariant();
    }
}

void TemplateGridModel::setThumbnailSize(QSize size)
{
    if (size == m_thumbSize)
        return;
    m_thumbSize = size;
    // The cached images were rendered at the old size, so they go along with the pending set; the
    // next paint of each card asks again at the new size.
    m_thumbs.clear();
    m_pending.clear();
    ++m_generation;
}

bool TemplateGridModel::hasThumbnail(int row) const
{
    return row >= 0 && row < m_templates.size() && m_thumbs.contains(m_templates[row].id);
}

QImage TemplateGridModel::thumbnail(int row, bool* live)
{
    if (row < 0 || row >= m_templates.size())
        return QImage();
    const QRTemplate& t = m_templates[row];
    if (const auto it = m_thumbs.constFind(t.id); it != m_thumbs.constEnd()) {
        if (live)
            *live = it->live;
        return it->image;
    }
    // The pending set stops each repaint of a card from starting another render of it while one is
    // running; two rows with the same id share one load and one cache entry.
    if (!m_pending.contains(t.id)) {
        m_pending.insert(t.id);
        load(t.id, t, m_thumbSize, m_generation);
    }
    return QImage();
}

QCoro::Task<> TemplateGridModel::load(QString id, QRTemplate tpl, QSize size, quint64 generation)
{
    QPointer<TemplateGridModel> self(this);
    QCoro::Task<QRTemplatePreview::Thumbnail> loading =
        QRTemplatePreview::thumbnail(tpl.previewImagePath, tpl.backgroundImagePath, tpl.styleOptions, size);
    const QRTemplatePreview::Thumbnail thumb = co_await std::move(loading);
    // The model can be destroyed during the await, so the guard is checked before any member is
    // touched; a changed generation means this image belongs to a list or size that is gone.
    if (!self || generation != m_generation)
        co_return;
    m_pending.remove(id);
    // A template saved without a background stays visible on a dark sheet.
    m_thumbs.insert(
        id, Thumb{render_util::onLightPlate(thumb.image), thumb.showing == QRTemplatePreview::Showing::livePreview});
    // rowOf returns the first row holding the id, so only that row is signalled.
    const int row = rowOf(id);
    if (row >= 0) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
        Q_EMIT thumbnailReady(row);
    }
}

// For example a width of 1000 is over 900 but not over 1200 and gives 4 columns; any width of 600
// or less gives 2.
int TemplateGridModel::columnsFor(int width)
{
    if (width > 1400)
        return 6;
    if (width > 1200)
        return 5;
    if (width > 900)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}
