#pragma once

#include <QObject>
#include <QString>
#include <QCoroTask>

// House ads and site settings of the backend. One process-wide instance,
// created on first use. For now it offers the read of single "app_settings"
// rows that the whole program uses; the published house-ads list with its
// cache and refresh, and the console's administration calls, belong here too.
class AdminAdsService : public QObject {
    Q_OBJECT
public:
    static AdminAdsService& instance();

    // The text value of the "app_settings" row `key`: a string value as it is,
    // any other JSON value as its compact JSON text; the empty text for a
    // missing row or value, a status other than 200, bad JSON or any failure
    // (10-second limit). Never throws.
    static QCoro::Task<QString> getSetting(QString key);

    // Loads the cached house ads, then refreshes them from the backend in the
    // background. Started by the background start-up.
    QCoro::Task<> init();

private:
    AdminAdsService() = default;
};
