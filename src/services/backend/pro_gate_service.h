#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The remote switch that opens or closes the organisation section. The last
// known state is kept in the preference "pro_section_open_v1" (missing means
// open) so it is known at once at start; the backend setting "pro_section"
// refreshes it in the background. A change does not notify anyone: screens
// read isOpen() when they build or act.
class ProGateService {
public:
    static bool isOpen();

    // Sets isOpen from the preference; open when it is missing.
    static void loadLocal();
    // Reads "pro_section" and, when it gives a state other than the current
    // one, takes and stores it. An empty, malformed or non-object setting and
    // every failure change nothing.
    static QCoro::Task<void> refresh();
    // Takes the state at once, then stores it (a failed write is ignored).
    static void setLocal(bool open);

    // The state a "pro_section" value stands for: null when it changes nothing
    // (empty text, invalid JSON, not an object); otherwise open unless its
    // "enabled" is exactly the JSON value false.
    static std::optional<bool> stateFromSetting(const QString& value);

    static void resetForTesting();
};
