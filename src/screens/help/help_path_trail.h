#pragma once

#include <QLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class HelpIconView;

// A layout that puts its items side by side from the reading start and wraps
// to a new row when the width runs out; items are centred within their row.
class HelpFlowLayout : public QLayout {
public:
    HelpFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~HelpFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

// The breadcrumb under a help topic's title: where in the program the feature
// is found, its steps joined by chevrons that point towards the reading end.
// Shows nothing (and takes no room) when the path text is empty, is the key
// itself (missing from the table) or holds no step.
class HelpPathTrail : public QWidget {
    Q_OBJECT
public:
    explicit HelpPathTrail(QWidget* parent = nullptr);

    // The steps of a path text: split at "|", each trimmed, empty ones
    // dropped; none for an empty text or one equal to `key`.
    static QStringList stepsOf(const QString& text, const QString& key);

    // Shows the steps of `text` looked up for `key`, in the given text style.
    void setPath(const QString& text, const QString& key, const QFont& font, const QColor& textColor,
                 const QColor& chevronColor);

    QStringList steps() const { return m_steps; }
    QList<QLabel*> stepLabels() const { return m_labels; }
    QList<HelpIconView*> chevrons() const { return m_chevrons; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void clear();

    HelpFlowLayout* m_flow;
    QStringList m_steps;
    QList<QLabel*> m_labels;
    QList<HelpIconView*> m_chevrons;
};
