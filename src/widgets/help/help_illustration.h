#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

struct ThemeData;

// The small drawn picture at the top of an expanded help topic: a framed,
// static composition chosen by the topic id. It follows the theme of the
// window it is in (the default light theme outside one) and the reading
// direction, and holds no data.
class HelpIllustration : public QWidget {
    Q_OBJECT
public:
    // The compositions; every id without one of its own shows a plain fake code.
    enum class Picture {
        create,
        design,
        templates,
        reader,
        screenScan,
        records,
        share,
        settings,
        smartAccount,
        tracking,
        team,
        analytics,
        plainCode,
    };

    // Height of the frame, and the space left below it.
    static constexpr int kFrameHeight = 130;
    static constexpr int kBottomMargin = 12;

    explicit HelpIllustration(const QString& topicId, QWidget* parent = nullptr);

    QString topicId() const { return m_topicId; }
    Picture picture() const { return pictureFor(m_topicId); }
    static Picture pictureFor(const QString& topicId);

    // The frame and its picture for `theme` and a direction, `width` logical
    // pixels wide and kFrameHeight high, at a device pixel ratio.
    static QImage render(const QString& topicId, const ThemeData& theme, bool rightToLeft, int width,
                         double devicePixelRatio = 1.0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_topicId;
    // The last rendering and what it was made for: it is redrawn only when the
    // colours, the direction or the size change.
    QPixmap m_cache;
    QString m_cacheKey;
};
