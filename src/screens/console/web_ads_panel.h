#pragma once

#include <QCoroTask>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>

class AdCard;
class AdGroup;
class BusySpinner;
class QPushButton;
class UnifiedQRTextField;

// The console panel of the web front end's backend settings: "web_ads"
// (whether the site shows ads, and which units) and "web_site" (whether the
// web version is open, and the message shown while it is closed).
//
// Both settings are read when the panel is made, side by side. A setting can
// be written only after its read succeeded (an empty row counts as read): a
// failed read shows a retry in its group and keeps that group's switches,
// field and save button disabled, so defaults shown after a failure never
// overwrite what is stored. A switch changes at once, is written, and goes
// back when the write fails; one write at a time (busy).
class WebAdsPanel : public QScrollArea {
    Q_OBJECT
public:
    struct AdsFlags {
        bool master = true;
        bool bottom = true;
        bool sides = true;
        bool operator==(const AdsFlags&) const = default;
    };
    struct SiteState {
        bool enabled = true;
        QString message;
        bool operator==(const SiteState&) const = default;
    };
    enum class ReadState {
        pending,
        done,
        failed
    };

    WebAdsPanel(QString orgCode, QString deviceCode, std::optional<QString> sessionToken, QWidget* parent = nullptr);

    // "web_ads" read: each flag on unless exactly false; empty text, text that
    // is not JSON or JSON that is not an object give every flag on.
    static AdsFlags readAds(const QString& value);
    // "web_site" read: open unless "enabled" is exactly false; "message" a
    // string as it is, another value as its JSON text, empty when absent.
    static SiteState readSite(const QString& value);
    // The values written: {"master","bottom","sides"} and {"enabled","message"}.
    static QString adsValue(const AdsFlags& flags);
    static QString siteValue(bool enabled, const QString& message);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    ReadState adsRead() const { return m_adsRead; }
    ReadState siteRead() const { return m_siteRead; }
    AdsFlags flags() const { return m_flags; }
    bool siteOpen() const { return m_siteOpen; }
    int columns() const { return m_columns; }

    AdCard* masterCard() const { return m_master; }
    AdCard* bottomCard() const { return m_bottom; }
    AdCard* sidesCard() const { return m_sides; }
    AdCard* siteCard() const { return m_site; }
    UnifiedQRTextField* messageField() const { return m_message; }
    QPushButton* saveMessageButton() const { return m_saveMessage; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildContent();
    void loadAds();
    void loadSite();
    QCoro::Task<> readAdsTask();
    QCoro::Task<> readSiteTask();
    QCoro::Task<> toggle(std::function<void(bool)> setter, bool value, std::function<QCoro::Task<bool>()> save);
    QCoro::Task<> saveSite();
    QCoro::Task<bool> pushAds();
    QCoro::Task<bool> pushSite();
    void sync();
    void applyColumns();

    QString m_orgCode;
    QString m_deviceCode;
    std::optional<QString> m_sessionToken;

    AdsFlags m_flags;
    bool m_siteOpen = true;
    bool m_busy = false;
    bool m_loading = true;
    ReadState m_adsRead = ReadState::pending;
    ReadState m_siteRead = ReadState::pending;
    int m_columns = 0;

    BusySpinner* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    AdGroup* m_adsGroup = nullptr;
    AdGroup* m_siteGroup = nullptr;
    AdCard* m_master = nullptr;
    AdCard* m_bottom = nullptr;
    AdCard* m_sides = nullptr;
    AdCard* m_site = nullptr;
    QWidget* m_messageBox = nullptr;
    UnifiedQRTextField* m_message = nullptr;
    QPushButton* m_saveMessage = nullptr;
};
