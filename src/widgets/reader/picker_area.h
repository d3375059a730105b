#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

enum class PickerAreaMode {
    qr,
    image
};

// The large tappable panel at the top of the reader and of the designer's
// background choice: a placeholder with an icon and two lines of text, or the
// picked image, with the scan sweep over it while the owner is busy, and an
// optional no-background chip. It keeps no state of its own: the owner sets
// what it shows.
class PickerArea : public QWidget {
    Q_OBJECT
public:
    explicit PickerArea(PickerAreaMode mode, QWidget* parent = nullptr);

    PickerAreaMode mode() const { return m_mode; }

    // The pick action; not run while processing.
    void setOnTap(std::function<void()> onTap);
    // The image shown instead of the placeholder; none shows the placeholder.
    // A new image is decoded once, off the UI thread, straight at a preview
    // size of at most kMaxPreviewSide on its longer side; the same bytes again
    // change nothing. Bytes that turn out to be no image show the placeholder.
    // In the qr mode a picture with transparency shows on a white plate
    // (render_util::onLightPlate), as the code lists show their thumbnails.
    void setImageBytes(const std::optional<QByteArray>& bytes);
    bool hasImage() const { return m_hasImage; }
    // The decoded preview as shown (null until the decode has finished).
    const QImage& previewImage() const { return m_image; }
    static constexpr int kMaxPreviewSide = 2048;
    // Decodes a preview as setImageBytes does (on the calling thread).
    static QImage decodePreview(const QByteArray& bytes);
    // Owner busy: the sweep runs and taps do nothing.
    void setProcessing(bool processing);
    bool isProcessing() const { return m_processing; }

Q_SIGNALS:
    // A preview decode has finished (the image shows, or the placeholder for bytes that are no image).
    void previewDecoded();

public:
    // Placeholder title key; none gives "selectImage" (image) or, in qr mode,
    // "qrReaderFromGallery" where a camera scanner exists, else "fromGallery".
    void setTitleKey(const std::optional<QString>& key);
    // The no-background chip and its action; none hides the chip.
    void setOnNoBackground(std::function<void()> onNoBackground);
    // Camera requests. This platform has no camera scanner, so they show nothing.
    void setShowCamera(bool show) { m_showCamera = show; }
    void setOnCameraResult(std::function<void(const QString&)> callback) { m_onCameraResult = std::move(callback); }
    void setOnCloseCamera(std::function<void()> callback) { m_onCloseCamera = std::move(callback); }

    QString placeholderTitle() const;
    QString placeholderSubtitle() const;
    QWidget* sweep() const { return m_sweep; }
    QPushButton* noBackgroundButton() const { return m_noBackground; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QRectF panelRect() const;
    QRectF contentRect() const;
    void updateHeight();
    void placeChildren();
    void paintPlaceholder(QPainter& p, const QRectF& area);

    PickerAreaMode m_mode;
    std::function<void()> m_onTap;
    std::function<void()> m_onNoBackgroundAction;
    std::function<void(const QString&)> m_onCameraResult;
    std::function<void()> m_onCloseCamera;
    QImage m_image;
    QByteArray m_bytes;
    bool m_hasImage = false;
    quint64 m_decodeGeneration = 0;
    bool m_processing = false;
    bool m_showCamera = false;
    bool m_pressed = false;
    std::optional<QString> m_titleKey;
    QWidget* m_sweep = nullptr;
    QPushButton* m_noBackground = nullptr;
    QWidget* m_watchedWindow = nullptr;
};
