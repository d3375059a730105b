#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// The colour and icon of each code visibility: "public_direct" blue with a
// globe, "public_tracked" amber with a target, "private_org" violet with a
// lock; any other visibility the caller's fallback colour (else the violet)
// with the code icon.
namespace OrgVisStyle {
inline const QColor kDirect{0xFF378ADD};
inline const QColor kTracked{0xFFBA7517};
inline const QColor kPrivate{0xFF534AB7};

QColor colorFor(const QString& visibility, const std::optional<QColor>& fallback = std::nullopt);
char32_t iconFor(const QString& visibility);
} // namespace OrgVisStyle

// The small labelled visibility pill: the colour at 10 % as its fill and 30 %
// as its border, the icon and the label in the colour.
class OrgVisBadge : public QWidget {
    Q_OBJECT
public:
    OrgVisBadge(QString visibility, QColor color, QWidget* parent = nullptr);

    QString label() const { return labelFor(m_visibility); }
    QSize sizeHint() const override;

    // "visPublicDirect", "visPublicTracked", "visPrivateOrg" translated; any
    // other visibility shows its own text.
    static QString labelFor(const QString& visibility);
    static QSizeF size(const QString& visibility, const QFont& base);
    // Paints the pill with its top-left corner at `topLeft`; returns its size.
    static QSizeF paint(QPainter& painter, QPointF topLeft, const QString& visibility, const QColor& color,
                        const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_visibility;
    QColor m_color;
};

// The empty view of the organisation's code list: a large code icon in the
// secondary text colour at 25 % and, 12 pixels below, the text, centred.
class OrgCodeEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit OrgCodeEmptyState(QString text, QWidget* parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
