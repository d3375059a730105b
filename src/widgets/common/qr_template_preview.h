#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/qr_style_options.h"

// The thumbnail of a design template: the template's stored picture when it
// can be read and decoded, else a live render of a fixed sample link in the
// template's style. Pictures are read, decoded and scaled, and live renders
// drawn, on worker threads, never on the UI thread. Both are kept in
// process-wide caches: pictures by path, file time and byte count, and size
// (a picture rewritten in place is read again), live renders by styleKey(),
// so a grid of cards renders each distinct style once.
class QRTemplatePreview : public QWidget {
    Q_OBJECT
public:
    // What the thumbnail shows at the moment.
    enum class Showing {
        placeholder,
        livePreview,
        storedPicture
    };

    static constexpr int kLiveCacheCapacity = 120;
    static constexpr int kPictureCacheCapacity = 600;

    // What a thumbnail shows: a stored picture (scaled to cover the size asked
    // for), a live render, or nothing (placeholder).
    struct Thumbnail {
        Showing showing = Showing::placeholder;
        QImage image;
        // The image on a light plate, as the widget shows it; null when not made.
        QImage plated;
    };
    // The link every live render encodes.
    static inline const QString kSampleText = QStringLiteral("https://lumora.app");

    // The stored picture is read from `previewImagePath` when given, else from
    // `backgroundImagePath` (a given preview path whose file is missing does
    // not fall back to the background path).
    QRTemplatePreview(std::optional<QString> previewImagePath, std::optional<QString> backgroundImagePath,
                      QRStyleOptions styleOptions, double iconSize, double radius, QWidget* parent = nullptr);
    // A style alone: always the live render.
    QRTemplatePreview(QRStyleOptions styleOptions, double iconSize, double radius, QWidget* parent = nullptr);

    const QRStyleOptions& styleOptions() const { return m_options; }
    Showing showing() const { return m_showing; }
    // The picture on screen (null while the placeholder shows).
    QImage shownImage() const { return m_image; }

    // Reads the stored picture again and asks the cache again.
    void rebuild();

    QSize sizeHint() const override { return QSize(120, 120); }

    // The PNG of the live render of `options` (the sample link, then the
    // style's halo), from the cache or rendered and cached; null when rendering
    // failed (nothing is cached then).
    static QCoro::Task<std::optional<QByteArray>> liveStyledPreview(QRStyleOptions options);
    // The thumbnail of a template at a size in device pixels (an empty size:
    // the picture as stored). The stored picture is taken from `previewPath`
    // when given, else `backgroundPath`; a missing or undecodable file gives
    // the live render. Completes without suspending when the caches hold it.
    static QCoro::Task<Thumbnail> thumbnail(std::optional<QString> previewPath, std::optional<QString> backgroundPath,
                                            QRStyleOptions options, QSize size);
    // The thumbnail when both caches can answer without any work; else nothing.
    static std::optional<Thumbnail> cachedThumbnail(const std::optional<QString>& previewPath,
                                                    const std::optional<QString>& backgroundPath,
                                                    const QRStyleOptions& options, QSize size);
    static void clearPictureCacheForTesting();
    // The text that sums up a style for the cache: 17 parts joined by "_".
    static QString styleKey(const QRStyleOptions& options);
    // A real number as the shortest text that reads back the same, whole
    // numbers with ".0" ("1.0", "0.8").
    static QString numberText(double value);

    static int liveCacheSize();
    static bool liveCacheContains(const QString& key);
    static void clearLiveCacheForTesting();

Q_SIGNALS:
    // Emitted whenever what the thumbnail shows changes.
    void showingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void setShowing(Showing showing, QImage image);

    std::optional<QString> m_previewPath;
    std::optional<QString> m_backgroundPath;
    bool m_styleOnly = false;
    QRStyleOptions m_options;
    double m_iconSize;
    double m_radius;
    Showing m_showing = Showing::placeholder;
    QImage m_image;
    int m_generation = 0;
};
