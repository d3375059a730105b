#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/admin_ad.h"

class ConsoleGrid;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// The console's ads section: a segment switch over the house ads (a grid of
// cards with an activity switch, edit and delete, and a "New ad" button), the
// ad switches of this installation and those of the web front end. Every
// change goes to the backend's "admin_ads" function; after each one the app's
// own house-ads strip is refreshed.
class AdminAdsTab : public QWidget {
    Q_OBJECT
public:
    enum Segment {
        houseSegment = 0,
        phoneSegment = 1,
        webSegment = 2,
    };

    AdminAdsTab(QString orgCode, QString deviceCode, QString sessionToken, QWidget* parent = nullptr);
    ~AdminAdsTab() override;

    int segment() const { return m_segment; }
    void setSegment(int segment);

    bool isLoading() const { return m_loading; }
    // The listed ads; none before the first answer and after a failed list.
    const std::optional<QList<AdminAd>>& ads() const { return m_ads; }

    // Lists the ads again (also the refresh button and F5).
    QCoro::Task<> load();
    // Shows the new flag at once, sends it, and puts the ad back as it was
    // (where its id is now) when the backend does not confirm. The strip is
    // refreshed either way.
    QCoro::Task<> toggle(QString id, bool active);
    // Asks first; a confirmed delete reloads the list.
    QCoro::Task<> remove(QString id);
    // Opens the ad editor (a new ad without `ad`); a saved ad reloads the list.
    QCoro::Task<> openEditor(std::optional<AdminAd> ad);

    QStackedWidget* segmentStack() const { return m_stack; }
    QToolButton* segmentButton(int segment) const { return m_segmentButtons.value(segment); }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* addButton() const { return m_fab; }
    // The grid of ad cards while it is shown, else null.
    ConsoleGrid* grid() const { return m_grid; }
    // The current body of the house-ads segment (spinner, message or the grid's scroll area).
    QWidget* houseBody() const { return m_houseBody; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QString> token() const;
    void buildSegmentBar();
    void rebuild();
    void rebuildHouse();
    void styleSegmentBar();
    void showSegmentPanel();
    void placeFab();
    QWidget* buildCard(const AdminAd& ad, QWidget* parent);

    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    bool m_loading = true;
    bool m_closing = false;
    std::optional<QList<AdminAd>> m_ads;
    int m_segment = houseSegment;
    quint64 m_loadGeneration = 0;

    QWidget* m_segmentBar = nullptr;
    QList<QToolButton*> m_segmentButtons;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_housePage = nullptr;
    QWidget* m_houseBody = nullptr;
    QScrollArea* m_houseScroll = nullptr; // holds the grid; made once
    ConsoleGrid* m_grid = nullptr;
    QPointer<QWidget> m_panel; // the phone or web panel on show
    QPushButton* m_fab = nullptr;
};
