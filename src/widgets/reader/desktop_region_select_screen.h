#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class BusySpinner;

// A full-screen page that shows a screen capture and lets the user drag a
// rectangle around the code to read. Its result (the value given to the
// navigator when it closes) is the PNG of the chosen region with a 12-pixel
// margin, the whole capture when confirmed without a selection, or null when
// the user closes it. It can take a new capture after a pause, for content
// that was hidden behind the program's window.
class DesktopRegionSelectScreen : public QWidget {
    Q_OBJECT
public:
    using Recapture = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    // A selection smaller than this (logical pixels, either way) cannot be confirmed.
    static constexpr int kMinSelection = 20;
    // Image pixels added around the selection on each side.
    static constexpr int kCropMargin = 12;
    // A crop must be larger than this (image pixels, both ways).
    static constexpr int kMinCrop = 15;

    DesktopRegionSelectScreen(QByteArray captureBytes, Recapture onRecapture, QWidget* parent = nullptr);

    // Where a picture of `image` pixels is shown on a page of `page` size:
    // scaled to fit without cropping and centred.
    static QRectF displayRect(QSize image, QSizeF page);
    // The image pixels a selection on the page stands for, with the margin and
    // clamped to the image; std::nullopt when what remains is kMinCrop pixels
    // or less in either direction.
    static std::optional<QRect> cropRect(QSize image, QSizeF page, const QRectF& selection);

    // The rectangle spanned by the drag, in page coordinates; none before a drag.
    std::optional<QRectF> selection() const;
    bool selectionValid() const;
    bool confirmEnabled() const;
    bool isBusy() const { return m_busy; }
    QByteArray captureBytes() const { return m_bytes; }

    // The actions of the three buttons.
    void confirm();
    void cancel();
    QCoro::Task<> recapture();

    QAbstractButton* closeButton() const { return m_closeButton; }
    QAbstractButton* recaptureButton() const { return m_recaptureButton; }
    QAbstractButton* confirmButton() const { return m_confirmButton; }

Q_SIGNALS:
    // The page's result, also handed to the navigator: PNG bytes, or a null QVariant.
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void finish(const std::optional<QByteArray>& result);
    void refresh();
    void layoutChildren();

    QByteArray m_bytes;
    QImage m_decoded;
    Recapture m_onRecapture;
    std::optional<QPointF> m_start;
    std::optional<QPointF> m_end;
    bool m_busy = false;
    bool m_finished = false;

    QLabel* m_hint = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QAbstractButton* m_recaptureButton = nullptr;
    QAbstractButton* m_confirmButton = nullptr;
    QWidget* m_busyLayer = nullptr;
    BusySpinner* m_spinner = nullptr;
};
