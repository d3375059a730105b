#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class ScreenTitleBar;
class PositionArea;

// Where a code sits on a background picture: its centre as fractions of the picture's
// width and height, its side as a fraction of the picture's width.
struct SmartQRPositionResult {
    QPointF offset{0.5, 0.5};
    double scale = 0.25;
};
Q_DECLARE_METATYPE(SmartQRPositionResult)

// The page where the user places the code on the background picture: dragging moves it,
// the slider, the wheel and a pinch resize it. Confirm closes the page with a
// SmartQRPositionResult; every other way out closes it with nothing.
class SmartQRPositionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderSteps = 1000;

    SmartQRPositionScreen(std::optional<QByteArray> backgroundBytes, QByteArray qrImage, QPointF offset, double scale,
                          std::optional<QSize> imageSize, QWidget* parent = nullptr);
    ~SmartQRPositionScreen() override;

    QPointF position() const { return m_position; }
    double scale() const { return m_scale; }
    double maxScale() const { return m_maxScale; }
    double minScale() const;
    // Where the picture and the code lie in the placement area now.
    QRectF imageRect() const;
    QRectF codeRect() const;

    QWidget* area() const;
    QSlider* slider() const { return m_slider; }
    QPushButton* confirmButton() const { return m_confirm; }
    ScreenTitleBar* titleBar() const { return m_bar; }

    void setScale(double scale);
    // A one-finger drag of the code by `delta` pixels of the area.
    void dragBy(QPointF delta);
    void confirm();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PositionArea;
    void applyTheme();
    void syncSlider();
    void close(const QVariant& result);

    QImage m_background;
    QImage m_code;
    std::optional<QSize> m_imageSize;
    QPointF m_position;
    double m_maxScale = 1;
    double m_scale = 0.25;
    double m_startScale = 0.25;
    bool m_closed = false;

    ScreenTitleBar* m_bar = nullptr;
    QPushButton* m_confirm = nullptr;
    QLabel* m_hint = nullptr;
    PositionArea* m_area = nullptr;
    QLabel* m_zoomOut = nullptr;
    QLabel* m_zoomIn = nullptr;
    QSlider* m_slider = nullptr;
};
