#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QGeoPositionInfoSource;
class QObject;

// The device's position through Qt Positioning (GeoClue on a Linux desktop).
// Where no source exists (no positioning plug-in, or no location service
// answering, as on a headless machine) the service counts as switched off.
class PositionService {
public:
    struct Fix {
        std::optional<double> latitude;
        std::optional<double> longitude;
        QString error; // the failure's text when no position was found
        bool refused = false; // the location service refused this program access
    };

    // Makes the position source, parented to `parent`; unset: Qt's default
    // source. Tests hand in their own.
    static inline std::function<QGeoPositionInfoSource*(QObject* parent)> sourceFactory;

    // True when a source exists and offers at least one positioning method.
    static bool isAvailable();
    // One position, satellites preferred, within `timeoutMs`. Never throws.
    static QCoro::Task<Fix> currentPosition(int timeoutMs);
};
