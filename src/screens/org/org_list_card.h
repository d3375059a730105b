#pragma once

#include <QByteArray>
#include <QCache>
#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

#include "models/org_code_models.h"

class QPainter;
struct ThemeData;

// The card of one organisation code in the list, painted by the list's
// delegate: the picture (or the type box), the name, for a private code with
// a label its short id, the type chip, the visibility icon, the scans, a
// blocked sign when not active, the creation time, the expiry line, for
// administrators the status control (not for expired codes), and a chevron.
// It holds no state: present() decides what shows, paint() draws it.
class OrgListCard {
public:
    static constexpr int kHeight = 136;
    static constexpr int kPadding = 12;
    static constexpr int kPictureSide = 56;
    static constexpr double kRadius = 14;
    static constexpr double kPictureRadius = 10;
    static inline const QColor kGreen{0xFF2E9E4F};
    static inline const QColor kOrange{0xFFE8870E};
    static inline const QColor kRed{0xFFE53935};

    enum class ExpiryLine {
        none,
        expired,
        remaining,
    };

    // What the card shows of a code for a role at a moment.
    struct Presentation {
        QString name;
        std::optional<QString> shortIdLine; // a private code with a label
        QString typeKey;
        QColor visibilityColor;
        char32_t visibilityIcon = 0;
        QString scanText;
        bool blocked = false; // status not "active"
        QString createdText;
        ExpiryLine expiry = ExpiryLine::none;
        int daysLeft = 0;
        QColor expiryColor;
        bool statusControl = false;
        QString statusText;
        QColor statusColor;
        QColor borderColor;
    };

    static Presentation present(const OrgCodeModel& code, bool isAdmin, const QDateTime& now, const ThemeData& theme);
    // "×" + scans without a total limit, else "<limit> / <remaining>"
    // (OrgCodeModel::remainingScans: none left once an expiry refunded them).
    static QString scanText(const OrgCodeModel& code);
    // Whole days from now to the expiry, plus one.
    static int daysLeft(const QDateTime& expiry, const QDateTime& now);

    // Paints the card into `box`; `picture` is the code's image when loaded.
    static void paint(QPainter& painter, const QRectF& box, const OrgCodeModel& code, bool isAdmin,
                      const QImage* picture, const ThemeData& theme, Qt::LayoutDirection direction, const QFont& base,
                      const QDateTime& now);
    // The status control's tap area inside the card's box; empty when it has none.
    static QRectF statusArea(const QRectF& box, const OrgCodeModel& code, bool isAdmin, Qt::LayoutDirection direction,
                             const QFont& base);
    // The 56 x 56 square shown in place of a picture: the type's icon in its
    // colour on a 9 % tint of it.
    static void paintTypeBox(QPainter& painter, const QRectF& box, const QColor& color, const QString& typeKey);
};

// The pictures the code cards paint. A code placed on a background picture is
// stored as the whole picture, in which the code may be a small part: the card
// shows the code's region instead, found by reading the picture once on a
// worker. Until that is done the picture shows as loaded.
class OrgCardPictures : public QObject {
    Q_OBJECT
public:
    // Side of the pictures kept: the card's square at up to three device pixels a point.
    static constexpr int kKeptSide = OrgListCard::kPictureSide * 3;
    // Bytes of the pictures kept; the least recently used go beyond it.
    static constexpr qint64 kKeptBytes = 16LL * 1024 * 1024;

    explicit OrgCardPictures(QObject* parent = nullptr);

    // What the card of the code at `url` paints: its code's region once worked
    // out, else the picture as the shared loader holds it (fetched when it does
    // not), else null.
    QImage pictureFor(const QString& url);
    // The part of `picture` a card shows: the code's square with a margin of
    // 8 % of its side, kept inside the picture, when the code fills less than
    // half of it; else the whole picture. Scaled down to kKeptSide at most.
    static QImage cardPicture(const QImage& picture);

Q_SIGNALS:
    // A code's region is ready: the cards that show it repaint.
    void pictureReady(const QString& url);

private:
    QCache<QString, QImage> m_ready;
    QSet<QString> m_working;
};

// The picture of a code for saving and for the reports, fetched through the
// shared picture loader and its rules (an error page is never taken for a
// picture): the bytes, or none for an empty address or any failure.
class OrgThumbnail {
public:
    static QCoro::Task<std::optional<QByteArray>> fetchBytes(QString url);
};
