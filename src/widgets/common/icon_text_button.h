#pragma once

#include <QPushButton>

// A push button that keeps its icon and text together in the middle, the icon
// on the leading side in either writing direction. The style (a style sheet
// included) draws the button's face; the label is drawn here, because the
// style-sheet style lays an icon and text apart in a right-to-left window.
class IconTextButton : public QPushButton {
    Q_OBJECT
public:
    explicit IconTextButton(QWidget* parent = nullptr);
    IconTextButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
