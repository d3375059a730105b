#pragma once

#include <QImage>
#include <QPushButton>
#include <QWidget>

class QScrollArea;
class QTimer;

// Small controls the creator's steps share.

// Fills `step` with one frameless, vertically scrolling area that shows the
// step's background through it; the step puts its rebuilt content inside.
QScrollArea* creatorStepScroll(QWidget* step);

// The paired action button: 42 pixels high, rounded, a 16-pixel icon and a
// 12-point label; filled with the primary colour, or outlined.
QPushButton* creatorActionButton(QWidget* context, char32_t icon, const QString& label, bool outlined,
                                 QWidget* parent = nullptr);

// An image drawn whole inside its width (never wider than `maxSide`), with
// rounded corners; its height follows the image's proportions.
class FittedImageView : public QWidget {
    Q_OBJECT
public:
    FittedImageView(const QImage& image, int maxSide, int radius, QWidget* parent = nullptr);
    QImage image() const { return m_image; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF target() const;
    QImage m_image;
    int m_maxSide;
    int m_radius;
};

// The create button: 52 pixels high, the primary colour, rounded corners. While
// busy it is disabled and turns a small spinner instead of its label.
class CreatorCreateButton : public QPushButton {
    Q_OBJECT
public:
    CreatorCreateButton(const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_busy = false;
    int m_angle = 0;
    QTimer* m_spin;
};
