#pragma once

#include <QPushButton>

class QPainter;

// A push button that keeps its icon and text together in the middle, the icon
// on the leading side in either writing direction. The style (a style sheet
// included) draws the button's face; the label is drawn here, because the
// style-sheet style lays an icon and text apart in a right-to-left window.
class IconTextButton : public QPushButton {
    Q_OBJECT
public:
    explicit IconTextButton(QWidget* parent = nullptr);
    IconTextButton(const QString& text, QWidget* parent = nullptr);

    // Draws an icon and a text centred together in `inner`, the icon on the
    // leading side of `direction`; the text is elided to what fits.
    static void paintLabel(QPainter& painter, const QRect& inner, const QIcon& icon, QSize iconSize,
                           const QString& text, const QColor& textColor, Qt::LayoutDirection direction,
                           bool enabled = true);

    // QPushButton's size with this button's own gap between icon and text, so
    // a button at its size hint shows its whole text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
