#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

#include "core/icon_glyph.h"

class QImage;
class QPainter;
class QRectF;
struct ThemeData;

// The card of one entry of a code list: a thumbnail (or the type's icon on a
// tile of its colour), the title, the type badge with an optional count, and
// the date. It holds no state: QRCardList paints the cards it is given and
// calls their callbacks.
struct QRCard {
    QString key; // names the entry ("group_" + raw data, "code_" + id); keeps its thumbnail
    QByteArray imageBytes; // the code image (PNG); empty when the entry has none
    QString title;
    QString typeLabel;
    QColor typeColor;
    IconGlyph typeIcon; // shown when there is no image
    QString dateText;
    std::optional<QString> countText; // after the badge, with a repeat icon
    std::function<void()> onTap;
    // The list's actions: one a card has no callback for is not offered on it.
    std::function<void()> onDownload;
    std::function<void()> onDelete;
    std::function<void()> onView;
    // A list with its own card painter may give a card a status control: a
    // tap inside its area runs this instead of onTap.
    std::function<void()> onStatus;
    // Set for a row that stands where an entry waits for its deletion: the
    // row shows an undo banner instead of the card, and a tap runs onTap.
    struct Banner {
        QString message;
        int secondsLeft = 0;
        QString undoLabel; // set: the pill reads "<label> (<seconds>)"
    };
    std::optional<Banner> banner;

    static constexpr int kPadding = 12;
    static constexpr int kThumbSide = 56;
    static constexpr int kHeight = kPadding + kThumbSide + kPadding;
    static constexpr double kRadius = 14;

    // How the thumbnail area shows.
    enum class Thumb {
        image, // the decoded image given
        pending, // an image is being decoded: the tile of the type colour, empty
        typeTile, // no image (or one that cannot be decoded): the type icon on its tile
    };

    // Paints the card into `box`. `image` is used when `thumb` is Thumb::image.
    static void paint(QPainter& painter, const QRectF& box, const QRCard& card, Thumb thumb, const QImage* image,
                      const ThemeData& theme, Qt::LayoutDirection direction, const QFont& base);
};
