#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The creator's step bar: four numbered circles joined by lines (done steps carry a check
// mark, the current one its number on the primary colour), and at the templates step a
// heart with the number of favourites, or, while templates are being selected, a delete
// button with the number selected.
class QRCreatorStepBar : public QWidget {
    Q_OBJECT
public:
    struct Values {
        int currentStep = 0;
        int totalSteps = 4;
        std::function<void()> onFavoriteTap;
        int favoritesCount = 0;
        bool isSelecting = false;
        int selectedCount = 0;
        std::function<void()> onDeleteSelected;
    };

    // How a circle of the bar looks.
    enum class CircleState {
        done,
        current,
        upcoming
    };

    explicit QRCreatorStepBar(QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return m_values; }

    CircleState circleState(int step) const;
    // Whether the trailing button is shown, and the text of its badge ("" for none).
    bool hasTrailingButton() const { return m_values.currentStep == 2; }
    QString badgeText() const;
    // The trailing button's area, in the bar's coordinates.
    QRect trailingRect() const;
    // The badge text of a count: "" below 1, the number, or "99+" from 100 on.
    static QString badgeLabel(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Values m_values;
};
