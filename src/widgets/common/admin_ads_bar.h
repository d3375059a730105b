#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/value_notifier.h"
#include "models/admin_ad.h"
#include "ui/overlay_host.h"

class QScrollArea;
class QHBoxLayout;
class QVariantAnimation;
class ProviderWatcher;
class RouteObserver;

// The house-ads strip under the page stack: the published house ads that have
// an icon or a text in the current language, in one row on the surface
// colour, centred when they fit and scrolling sideways when they do not. It
// takes no height when nothing is visible and hides while the process-wide
// suppression count is above zero (a bottom sheet or another cover of the
// window's bottom is open). Height changes are animated.
class AdminAdsBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 52;
    static constexpr int kPictureSize = 30;
    static constexpr int kBandHeight = 62;
    static constexpr int kBandMargin = 3;
    static constexpr int kAnimationMs = 260;

    explicit AdminAdsBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    // The height the strip is at or animating to.
    int targetHeight() const { return m_target; }
    // The ads shown for the current language, in list order.
    QList<AdminAd> visibleAds() const { return m_visible; }
    QString languageCode() const;

    // The suppression count, 0 at start; the strip hides while it is 1 or more.
    static ValueNotifier<int>& suppress();
    static void pushSuppress();
    // Lowers the count when above 0.
    static void popSuppress();

    // The address a house-ad link opens: empty or unparsable links give none;
    // "mailto:" and "tel:" links are taken as they are; a link without a
    // "scheme://" prefix gets "https://" in front; only http and https
    // addresses are opened, anything else gives none.
    static std::optional<QUrl> addressFor(const QString& link);
    // Opens a house-ad link in the external application; failures are ignored.
    static void open(const QString& link);
    // Replaces the way addresses are handed to the desktop (tests); null restores it.
    static void setUrlOpenerForTesting(std::function<void(const QUrl&)> opener);
    // Whether an icon link may be fetched (http and https only).
    static bool isFetchableIcon(const QString& link);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void animateTo(int height);
    void layoutBand();

    QWidget* m_band;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QVariantAnimation* m_animation;
    ProviderWatcher* m_watcher;
    QList<AdminAd> m_visible;
    int m_target = 0;
};

// Hides the house-ads strip while a bottom sheet is open: it raises the
// strip's suppression count for each bottom sheet it sees opened and lowers it
// when that sheet closes. On this desktop bottom sheets are overlays shown
// with a barrier, full width and at the bottom; pages pushed on the navigator
// count when marked with markBottomSheet().
class BottomSheetAdBarObserver : public QObject {
    Q_OBJECT
public:
    explicit BottomSheetAdBarObserver(QObject* parent = nullptr);
    ~BottomSheetAdBarObserver() override;

    void observe(RouteObserver* routes);
    void observe(OverlayHost* overlays);

    static bool isBottomSheet(const OverlayHost::Options& options);
    static void markBottomSheet(QWidget* page);
    static bool isMarkedBottomSheet(const QWidget* page);

    void didPush(QWidget* route, bool isBottomSheet);
    void didPop(QWidget* route);
    int openSheets() const { return int(m_sheets.size()); }

private:
    QSet<const QWidget*> m_sheets;
};
