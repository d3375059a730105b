#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "screens/create/types/base_qr_input_screen.h"

class InputCard;
class InputInfoBox;
class QPushButton;
class TextDivider;

// The geo: payload of the location screen, its checks and its input filter.
namespace LocationPayload {

// A decimal number from -90 to 90 inclusive (-180 to 180 for a longitude);
// text that does not parse, and not-a-number, is not valid.
bool isValidLatitude(const QString& text);
bool isValidLongitude(const QString& text);
// The longest leading part of `text` of the form ^-?\d*\.?\d* (digits 0-9).
QString coordinatePrefix(const QString& text);
// The link as it is; else geo:lat,lng (as typed) with ?q= and the encoded
// name; else geo:0,0?q=name; else "". All values are trimmed first.
QString build(const QString& link, const QString& name, const QString& lat, const QString& lng);
// The localization key of the first rule the values break, or "" when they
// can be encoded (all values trimmed first).
QString check(const QString& link, const QString& name, const QString& lat, const QString& lng);
// A position written with exactly six decimals.
QString sixDecimals(double value);

} // namespace LocationPayload

// What the screen asks of the platform's location service; tests replace it.
struct LocationPlatform {
    enum class Permission {
        denied,
        deniedForever,
        whileInUse,
        always
    };
    struct Position {
        std::optional<double> latitude;
        std::optional<double> longitude;
        QString error; // the failure's text when no position was found
        // The position was refused: a desktop's location service asks the user
        // itself, so its refusal is the permission's denial.
        bool refused = false;
    };

    std::function<QCoro::Task<bool>()> isServiceEnabled;
    std::function<QCoro::Task<Permission>()> checkPermission;
    std::function<QCoro::Task<Permission>()> requestPermission;
    // One high-accuracy position within `timeoutMs`.
    std::function<QCoro::Task<Position>(int timeoutMs)> currentPosition;

    // Qt Positioning (PositionService): switched off where no source exists.
    static LocationPlatform desktop();
};

// Input screen of the content type "location": a map link, or coordinates
// (typed or from the current position) with an optional place name.
class LocationQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    explicit LocationQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    static constexpr int kPositionTimeoutMs = 10000;
    static int nameMaxLength(bool smart) { return smart ? 200 : 150; }

    void setPlatform(LocationPlatform platform) { m_platform = std::move(platform); }

    // The "My Location" and "Search Name" buttons.
    QCoro::Task<> getCurrentLocation();
    void searchLocationByName();

    UnifiedQRTextField* linkField() const { return m_link; }
    UnifiedQRTextField* nameField() const { return m_name; }
    UnifiedQRTextField* latitudeField() const { return m_lat; }
    UnifiedQRTextField* longitudeField() const { return m_lng; }
    QPushButton* currentLocationButton() const { return m_current; }
    QPushButton* searchButton() const { return m_search; }
    InputCard* card() const { return m_card; }
    bool latValid() const { return m_latValid; }
    bool lngValid() const { return m_lngValid; }
    bool isLoading() const { return m_loading; }
    bool linkRequired() const;
    QString formattedData() const { return getFormattedData(); }
    bool validate() { return validateInput(); }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    void showLocationError(const QString& message);
    void showLocationSuccess(const QString& message);
    void setLoading(bool loading);
    void paintProgressIcons();

    UnifiedQRTextField* m_link = nullptr;
    UnifiedQRTextField* m_name = nullptr;
    UnifiedQRTextField* m_lat = nullptr;
    UnifiedQRTextField* m_lng = nullptr;
    bool m_latValid = true;
    bool m_lngValid = true;
    bool m_loading = false;
    LocationPlatform m_platform;
    InputCard* m_card = nullptr;
    TextDivider* m_or = nullptr;
    TextDivider* m_coords = nullptr;
    QPushButton* m_current = nullptr;
    QPushButton* m_search = nullptr;
    InputInfoBox* m_help = nullptr;
    class QTimer* m_spin = nullptr; // turns the progress rings while a request runs
    int m_spinAngle = 0;
    QColor m_ringColor;
};
