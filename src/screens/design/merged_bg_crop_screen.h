#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "screens/design/merged_bg_crop_math.h"

class QLabel;
class QPushButton;
class ScreenTitleBar;
class CropEditArea;

// The page where the user picks which part of the background picture lies behind a merged
// code: the picture under a fixed centred square frame, moved by dragging it and stretched
// or squeezed by dragging its edges and corners. Confirm closes the page with the crop
// (left, top, right, bottom as fractions of the picture, a QRectF from corner to corner);
// every other way out closes it with nothing.
class MergedBgCropScreen : public QWidget {
    Q_OBJECT
public:
    MergedBgCropScreen(QByteArray imageBytes, std::optional<QByteArray> overlayBytes,
                       std::optional<QRectF> initialCrop, QWidget* parent = nullptr);
    ~MergedBgCropScreen() override;

    bool isLoaded() const { return !m_image.isNull(); }
    QPushButton* confirmButton() const { return m_confirm; }
    QWidget* editArea() const;
    ScreenTitleBar* titleBar() const { return m_bar; }
    // The state of the editing area, in its coordinates.
    std::optional<QRectF> imageRect() const { return m_imageRect; }
    QRectF frame() const { return m_frame; }
    MergedBgCropMath::DragMode mode() const { return m_mode; }
    // The crop the picture shows now; none before the first layout.
    std::optional<QRectF> currentCrop() const;
    void confirm();

Q_SIGNALS:
    // The pictures are decoded (the picture itself may have failed: then isLoaded() is false).
    void decoded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class CropEditArea;
    void applyTheme();
    QCoro::Task<> decode(QByteArray imageBytes, std::optional<QByteArray> overlayBytes);
    void ensureLayout(QSizeF size);
    void close(const QVariant& result);

    std::optional<QRectF> m_initialCrop;
    QImage m_image;
    QImage m_overlay;
    std::optional<QRectF> m_imageRect;
    QSizeF m_layoutSize;
    QRectF m_frame;
    MergedBgCropMath::DragMode m_mode = MergedBgCropMath::DragMode::none;

    ScreenTitleBar* m_bar;
    QPushButton* m_confirm;
    QLabel* m_hint;
    CropEditArea* m_area;
    QWidget* m_loading;
};
