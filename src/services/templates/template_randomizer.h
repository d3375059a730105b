#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/qr_style_options.h"
#include "qr/render/icon_badge_renderer.h"

// A random design that has been rendered and scanned back successfully.
struct RandomTemplateResult {
    QString kind; // content kind the design was made for
    QRStyleOptions style;
    QByteArray png; // the rendered code with its halo
    bool usedIcon = false; // the style carries the kind's glyph badge as centre icon
};

// Random designs that are known to scan, and the accent colour and glyph of
// each content kind. One process-wide pseudo-random generator; seed() makes
// the sequence repeatable.
class TemplateRandomizer {
public:
    TemplateRandomizer() = delete;

    static constexpr int kMaxAttempts = 40;

    // The content kinds, in registry order.
    static const QStringList& kinds();
    // The fixed text every candidate is rendered with and must scan back to.
    static QString sampleText();

    // Up to kMaxAttempts random designs for `kind` (a random kind per attempt
    // when none is given), each kept only when the style passes the renderer's
    // readability rules and the rendered code scans back to the sample text,
    // also after shrinking, blurring and JPEG compression. With `transparent`
    // the background is fully transparent and the checks run on white.
    static QCoro::Task<std::optional<RandomTemplateResult>> generateVerified(std::optional<QString> kind = std::nullopt,
                                                                             bool transparent = false);

    static QRgb colorFor(const QString& kind);
    static IconGlyph iconFor(const QString& kind);

    // Restarts the generator from a fixed seed.
    static void seed(quint32 value);

    // One candidate style (no rendering); `kind` also gives the glyph badge.
    static QCoro::Task<QRStyleOptions> buildCandidate(std::optional<QString> kind, bool transparent);
    // The module fill used for a body shape.
    static double moduleFillFor(QRBoxShape shape);
    // The image resized so that each target pixel is the mean of the source
    // area it covers (partly covered source pixels count by their share).
    static QImage shrinkByArea(const QImage& image, int width, int height);
    // The PNG on an opaque white canvas with a margin of 5 % of its mean side
    // (4 to 20 pixels); unreadable bytes come back unchanged.
    static QByteArray onWhite(const QByteArray& png);
};
