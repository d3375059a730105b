#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/icon_glyph.h"

class AnimatedSettingsCard;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class ProviderWatcher;

// One content type offered by the data step: its registry id and the
// localization key of its title.
struct CreatorTypeEntry {
    QString id;
    QString titleKey;
};

// A category of the data step: its key (also its localization key), the
// header icon and its member types in order.
struct CreatorTypeCategory {
    QString key;
    char32_t icon = 0;
    QList<CreatorTypeEntry> members;
};

// The six categories in order; every registry type appears exactly once.
const QList<CreatorTypeCategory>& creatorTypeCategories();

// One tappable type cell: the type's pictogram or brand glyph above its title.
// The selected look (tinted fill, primary border, icon and bold title) fades
// in and out over 180 ms.
class CreatorTypeCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSelectMs = 180;

    CreatorTypeCell(const CreatorTypeEntry& entry, QWidget* parent = nullptr);

    QString typeId() const { return m_entry.id; }
    QString title() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // 0 unselected … 1 selected, as painted now.
    double selectedness() const { return m_t; }

Q_SIGNALS:
    void clicked(const QString& typeId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Enter and Space choose the focused card, as a click does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    CreatorTypeEntry m_entry;
    IconGlyph m_glyph;
    bool m_selected = false;
    double m_t = 0;
    QVariantAnimation* m_animation;
};

// The cells of one category in rows: each cell at most 92 pixels wide, as many
// columns as the width allows, 8 pixels apart both ways, width to height 0.92.
// It does not scroll: its height follows its rows.
class CreatorTypeGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxCellWidth = 92;
    static constexpr double kSpacing = 8;
    static constexpr double kAspect = 0.92;

    explicit CreatorTypeGrid(QWidget* parent = nullptr);
    void addCell(CreatorTypeCell* cell);
    QList<CreatorTypeCell*> cells() const { return m_cells; }

    // Columns at a width, and the cell size they give.
    static int columnsFor(double width);
    static QSizeF cellSizeFor(double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<CreatorTypeCell*> m_cells;
};

// Step 0 of the creator: every content type in six collapsible categories,
// each titled with its member count, and a button that folds or unfolds them
// all. A tap on a cell asks for that type's input screen (typeChosen); the
// creator marks the type of the payload it received with setSelectedType.
class CreatorDataStep : public QWidget {
    Q_OBJECT
public:
    explicit CreatorDataStep(QWidget* parent = nullptr);

    void setSelectedType(const std::optional<QString>& typeId);
    std::optional<QString> selectedType() const { return m_selected; }

    QSet<QString> collapsedCategories() const { return m_collapsed; }
    void setCollapsedCategories(const QSet<QString>& keys);
    bool allCollapsed() const;

    QToolButton* expandCollapseButton() const { return m_toggleAll; }
    QList<AnimatedSettingsCard*> categoryCards() const { return m_cards; }
    CreatorTypeCell* cell(const QString& typeId) const;
    QList<CreatorTypeCell*> cells() const;

Q_SIGNALS:
    void typeChosen(const QString& typeId);
    void collapsedCategoriesChanged(const QSet<QString>& keys);

private:
    void rebuild();
    void applyCollapsed();
    void updateToggleAll();
    void toggleCategory(const QString& key);

    std::optional<QString> m_selected;
    QSet<QString> m_collapsed;
    QToolButton* m_toggleAll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_body = nullptr;
    QList<AnimatedSettingsCard*> m_cards;
    ProviderWatcher* m_watcher;
};
