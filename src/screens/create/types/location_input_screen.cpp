/*
 * Turns a map link, a place name or a pair of coordinates into a location payload, and runs the
 * location form that collects them. The LocationPayload functions give build and check one order
 * of precedence: a link first, then both coordinates, then a name alone. The screen's text
 * handlers keep two validity flags and call rebuild, and buildInputContent reads those flags and
 * the loading flag to style the card and the buttons. getCurrentLocation is a coroutine that asks
 * the platform in a fixed order (service, permission, position), checks after each await that the
 * screen still exists, and brackets the whole run with setLoading(true) and setLoading(false).
 */
#include "screens/create/types/location_input_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "platform/position_service.h"
#include "qr/payload/link_payloads.h"
#include "screens/create/types/input_card.h"
#include "ui/control_style.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/field_box.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

std::optional<double> parseCoordinate(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(v))
        return std::nullopt;
    return v;
}

} // namespace

// --- payload ---------------------------------------------------------------

bool LocationPayload::isValidLatitude(const QString& text)
{
    const std::optional<double> v = parseCoordinate(text);
    // Both ends are inclusive: "90" and "-90" pass, "90.1" fails.
    return v && *v >= -90.0 && *v <= 90.0;
}

bool LocationPayload::isValidLongitude(const QString& text)
{
    const std::optional<double> v = parseCoordinate(text);
    return v && *v >= -180.0 && *v <= 180.0;
}

QString LocationPayload::coordinatePrefix(const QString& text)
{
    // Walks an optional leading minus sign, digits, one dot and more digits, then cuts at the
    // first character that breaks this shape. For example, "-12.34.5" gives "-12.34", "1a2" gives
    // "1", "--3" gives "-" and ".5" stays ".5".
    qsizetype i = 0;
    if (i < text.size() && text.at(i) == QLatin1Char('-'))
        ++i;
    auto digits = [&] {
        while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i;
    };
    digits();
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        digits();
    }
    return text.left(i);
}

// Precedence is link, then both coordinates, then name. A non-empty link wins even when
// coordinates are also filled. Coordinates are passed on as typed, without a range check, because
// check is the step that judges them.
QString LocationPayload::build(const QString& link, const QString& name, const QString& lat, const QString& lng)
{
    const QString l = link.trimmed();
    const QString n = name.trimmed();
    const QString la = lat.trimmed();
    const QString lo = lng.trimmed();
    if (!l.isEmpty())
        return l;
    if (!la.isEmpty() && !lo.isEmpty()) {
        return GeoPayload::build(la, lo, n);
    }
    if (!n.isEmpty())
        return GeoPayload::build(QStringLiteral("0"), QStringLiteral("0"), n);
    return QString();
}

QString LocationPayload::check(const QString& link, const QString& name, const QString& lat, const QString& lng)
{
    const QString l = link.trimmed();
    const QString la = lat.trimmed();
    const QString lo = lng.trimmed();
    // When a link is present, it alone decides: the coordinates and the name are not checked at
    // all.
    if (!l.isEmpty())
        return UrlPayload::hasWebScheme(l) ? QString() : QStringLiteral("locationLinkInvalid");
    if (!la.isEmpty() && !lo.isEmpty()) {
        if (!isValidLatitude(la))
            return QStringLiteral("locationLatitudeInvalid");
        if (!isValidLongitude(lo))
            return QStringLiteral("locationLongitudeInvalid");
        return QString();
    }
    // Exactly one coordinate filled, for example lat "10" and lng "", asks for both.
    if (!la.isEmpty() || !lo.isEmpty())
        return QStringLiteral("locationCoordsBothRequired");
    // Nothing usable gives one of two keys, depending on the name. A name alone therefore never
    // passes check, although build still makes a payload for it.
    return name.trimmed().isEmpty() ? QStringLiteral("locationEnterName") : QStringLiteral("locationSearchFirst");
}

// For example, 48.1372 becomes "48.137200".
QString LocationPayload::sixDecimals(double value) { return QString::number(value, 'f', 6); }

LocationPlatform LocationPlatform::desktop()
{
    LocationPlatform p;
    // The service counts as enabled only when PositionService reports a source.
    p.isServiceEnabled = []() -> QCoro::Task<bool> { co_return PositionService::isAvailable(); };
    // A desktop program has no permission of its own to ask for: the location
    // service asks the user itself and answers a refusal as an error.
    p.checkPermission = []() -> QCoro::Task<Permission> { co_return Permission::whileInUse; };
    p.requestPermission = []() -> QCoro::Task<Permission> { co_return Permission::whileInUse; };
    // Waits for one fix within the timeout and copies its coordinates, error text and refusal flag
    // into the platform-neutral Position.
    p.currentPosition = [](int timeoutMs) -> QCoro::Task<Position> {
        QCoro::Task<PositionService::Fix> asking = PositionService::currentPosition(timeoutMs);
        const PositionService::Fix fix = co_await std::move(asking);
        co_return Position{fix.latitude, fix.longitude, fix.error, fix.refused};
    };
    return p;
}

// --- screen ----------------------------------------------------------------

LocationQRInputScreen::LocationQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
    , m_platform(LocationPlatform::desktop())
{
}

// Creates the four fields and wires them up. This has to run before buildInputContent, which puts
// these fields into the card.
void LocationQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options link;
    link.label = loc("locationMapsLink");
    link.hint = QStringLiteral("https://maps.app.goo.gl/...");
    link.icon = MaterialIcon::link;
    link.keyboardType = Qt::ImhUrlCharactersOnly;
    m_link = new UnifiedQRTextField(link);
    m_link->setObjectName(QStringLiteral("linkField"));

    UnifiedQRTextField::Options name;
    name.label = loc("locationName");
    name.hint = loc("locationNameHint");
    name.icon = MaterialIcon::locationCity;
    // The place name may hold 200 characters in smart mode and 150 otherwise.
    name.maxLength = nameMaxLength(smartMode());
    m_name = new UnifiedQRTextField(name);
    m_name->setObjectName(QStringLiteral("nameField"));

    // Keeps only the longest valid coordinate prefix of the proposed text, so "12.3x" becomes
    // "12.3".
    const FieldInput::Formatter coordinateFilter = [](const QString&, const QString& next) {
        return LocationPayload::coordinatePrefix(next);
    };
    UnifiedQRTextField::Options lat;
    lat.label = loc("locationLatitude");
    lat.hint = loc("locationLatitudeHint");
    lat.icon = MaterialIcon::myLocation;
    lat.keyboardType = Qt::ImhFormattedNumbersOnly;
    lat.inputFormatters << coordinateFilter;
    // The validator ignores its argument and reports m_latValid, so the textChanged handler has to
    // set the flag before it calls validate().
    lat.validator = [this](const QString&) -> std::optional<QString> {
        return m_latValid ? std::nullopt : std::optional<QString>(loc("locationLatitudeInvalid"));
    };
    m_lat = new UnifiedQRTextField(lat);
    m_lat->setObjectName(QStringLiteral("latitudeField"));

    // The longitude copies the latitude's keyboard type and filter; the label, hint, icon and
    // validator are replaced below.
    UnifiedQRTextField::Options lng = lat;
    lng.label = loc("locationLongitude");
    lng.hint = loc("locationLongitudeHint");
    lng.icon = MaterialIcon::place;
    lng.validator = [this](const QString&) -> std::optional<QString> {
        return m_lngValid ? std::nullopt : std::optional<QString>(loc("locationLongitudeInvalid"));
    };
    m_lng = new UnifiedQRTextField(lng);
    m_lng->setObjectName(QStringLiteral("longitudeField"));

    connect(m_link, &UnifiedQRTextField::submitted, this, [this] { m_link->editor()->clearFocus(); });
    // Enter on the name moves to the latitude and then to the longitude, while Enter on the link
    // or the longitude only drops focus.
    connect(m_name, &UnifiedQRTextField::submitted, this, [this] { m_lat->setFocus(Qt::TabFocusReason); });
    connect(m_lat, &UnifiedQRTextField::submitted, this, [this] { m_lng->setFocus(Qt::TabFocusReason); });
    connect(m_lng, &UnifiedQRTextField::submitted, this, [this] { m_lng->editor()->clearFocus(); });

    // Only lat and lng are prefilled. They are set before the textChanged handlers are connected,
    // so prefilled values neither update the validity flags nor trigger a rebuild.
    if (initialData()) {
        auto text = [this](const char* key) {
            const QVariant v = initialData()->value(QString::fromLatin1(key));
            // A missing key gives an empty text.
            return v.isNull() ? QString() : v.toString();
        };
        m_lat->setText(text("lat"));
        m_lng->setText(text("lng"));
    }

    connect(m_link, &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
    connect(m_name, &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
    connect(m_lat, &UnifiedQRTextField::textChanged, this, [this](const QString& t) {
        // An empty field counts as valid, so clearing it removes the error. The flag is set first,
        // then the field re-runs its validator, then rebuild restyles the card border.
        m_latValid = t.isEmpty() || LocationPayload::isValidLatitude(t);
        m_lat->validate();
        rebuild();
    });
    connect(m_lng, &UnifiedQRTextField::textChanged, this, [this](const QString& t) {
        m_lngValid = t.isEmpty() || LocationPayload::isValidLongitude(t);
        m_lng->validate();
        rebuild();
    });
}

// True unless there is a link or both coordinates. For example, lat "1" with lng "" still needs
// the link.
bool LocationQRInputScreen::linkRequired() const
{
    const bool satisfied = !m_link->text().trimmed().isEmpty()
        || (!m_lat->text().trimmed().isEmpty() && !m_lng->text().trimmed().isEmpty());
    return !satisfied;
}

bool LocationQRInputScreen::validateInput()
{
    // check returns a localization key; an empty key means the values can be encoded.
    const QString key = LocationPayload::check(m_link->text(), m_name->text(), m_lat->text(), m_lng->text());
    if (key.isEmpty())
        return true;
    CustomSnackBar::showError(this, AppLocalizations::translate(key));
    return false;
}

QString LocationQRInputScreen::getFormattedData() const
{
    // Before initializeScreen the fields do not exist yet, so the result is empty.
    if (!m_link)
        return QString();
    return LocationPayload::build(m_link->text(), m_name->text(), m_lat->text(), m_lng->text());
}

QString LocationQRInputScreen::getTypeTitle() const { return loc("locationQRTitle"); }

QList<UnifiedQRTextField*> LocationQRInputScreen::clearableControllers() const
{
    return {m_name, m_lat, m_lng, m_link};
}

// The first call creates the dividers, buttons and help box and places them in the card's column
// with the fields from initializeScreen. Every later call only restyles and relabels the same
// widgets.
QWidget* LocationQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    const ColorScheme& cs = theme.colorScheme;
    if (!m_card) {
        m_card = new InputCard();
        m_or = new TextDivider();
        m_coords = new TextDivider();
        m_current = new QPushButton();
        m_current->setObjectName(QStringLiteral("currentLocationButton"));
        m_search = new QPushButton();
        m_search->setObjectName(QStringLiteral("searchNameButton"));
        for (QPushButton* b : {m_current, m_search}) {
            b->setCursor(Qt::PointingHandCursor);
            b->setMinimumHeight(44);
            b->setIconSize(QSize(18, 18));
        }
        connect(m_current, &QPushButton::clicked, this, [this] {
            QCoro::Task<> request = getCurrentLocation();
            Q_UNUSED(request); // runs on and checks that the screen still exists after every step
        });
        connect(m_search, &QPushButton::clicked, this, &LocationQRInputScreen::searchLocationByName);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addWidget(m_current, 1);
        buttons->addWidget(m_search, 1);
        m_help = new InputInfoBox();
        QVBoxLayout* column = m_card->column();
        column->addWidget(m_link);
        column->addWidget(m_or);
        column->addWidget(m_name);
        column->addWidget(m_coords);
        column->addWidget(m_lat);
        column->addWidget(m_lng);
        column->addLayout(buttons);
        column->addWidget(m_help);
    }
    // The card border shows the error colour while either coordinate is invalid.
    m_card->applyTheme(theme, !m_latValid || !m_lngValid);
    // The link shows its required marker until a link or both coordinates are given.
    if (auto* box = m_link->findChild<FieldBox*>())
        box->setLabel(loc("locationMapsLink") + (linkRequired() ? QStringLiteral(" *") : QString()));
    m_or->set(theme, loc("orDivider"));
    m_coords->set(theme, loc("locationOrCoords"));
    m_help->set(theme, loc("locationHowSearchBody"), loc("locationHowSearchTitle"));

    // A single arg call fills %1 to %5 in order: primary text, an 8 % tint, a 40 % border, a 14 %
    // hover tint and the disabled text colour.
    const QString css =
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 6px 10px; font-weight: 600; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:disabled { color: %5; }")
            .arg(ControlStyle::cssColor(cs.primary), ControlStyle::cssColor(atOpacity(cs.primary, 0.08)),
                 ControlStyle::cssColor(atOpacity(cs.primary, 0.4)),
                 ControlStyle::cssColor(atOpacity(cs.primary, 0.14)),
                 ControlStyle::cssColor(atOpacity(cs.onSurface, 0.45)));
    m_current->setStyleSheet(css);
    m_search->setStyleSheet(css);
    m_current->setText(m_loading ? loc("locationGettingLocation") : loc("locationCurrentLocation"));
    m_search->setText(loc("locationSearchByName"));
    // Stored because paintProgressIcons also runs from the timer, where no theme is at hand.
    m_ringColor = atOpacity(cs.onSurface, 0.45);
    // While loading, both buttons show the spinning ring in place of their own icons.
    if (m_loading) {
        paintProgressIcons();
    } else {
        m_current->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::gpsFixed, cs.primary, 18)));
        m_search->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::search, cs.primary, 18)));
    }
    // Both buttons stay disabled during a request; getCurrentLocation also returns at once while
    // loading.
    m_current->setEnabled(!m_loading);
    m_search->setEnabled(!m_loading);
    return m_card;
}

// Sets the flag, starts or stops the spinner and rebuilds so the button text and enabled state
// follow.
void LocationQRInputScreen::setLoading(bool loading)
{
    m_loading = loading;
    // The timer is created once, on first use, and is owned by the screen.
    if (!m_spin) {
        m_spin = new QTimer(this);
        m_spin->setInterval(50);
        connect(m_spin, &QTimer::timeout, this, [this] {
            // 30 degrees every 50 ms makes one full turn in 12 ticks, that is 600 ms.
            m_spinAngle = (m_spinAngle + 30) % 360;
            paintProgressIcons();
        });
    }
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    rebuild();
}

void LocationQRInputScreen::paintProgressIcons()
{
    // Returns when the buttons do not exist yet, because there is nothing to paint on.
    if (!m_current)
        return;
    // 36 device pixels at ratio 2.0 make an 18 by 18 logical icon, matching the buttons' icon
    // size.
    QPixmap ring(QSize(36, 36));
    ring.setDevicePixelRatio(2.0);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_ringColor, 2.0, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree. The arc sweeps 270 degrees, and the negative start
    // angle makes the gap move clockwise as m_spinAngle grows.
    p.drawArc(QRectF(2, 2, 14, 14), -m_spinAngle * 16, 270 * 16);
    p.end();
    const QIcon icon(ring);
    m_current->setIcon(icon);
    m_search->setIcon(icon);
}

void LocationQRInputScreen::showLocationError(const QString& message)
{
    CustomSnackBar::showError(this, message, message);
}

void LocationQRInputScreen::showLocationSuccess(const QString& message)
{
    CustomSnackBar::showSuccess(this, message, message);
}

// There is no search here: an empty name gets the enter-name message and any other name gets the
// unsupported message.
void LocationQRInputScreen::searchLocationByName()
{
    if (m_name->text().trimmed().isEmpty())
        showLocationError(loc("locationEnterName"));
    else
        showLocationError(loc("locationSearchUnsupported"));
}

// Each await can outlast the screen. The QPointer tells whether the screen is gone, and then the
// coroutine ends without touching members. Every early exit clears the loading state.
QCoro::Task<> LocationQRInputScreen::getCurrentLocation()
{
    // A second press during a running request does nothing.
    if (m_loading)
        co_return;
    QPointer<LocationQRInputScreen> self(this);
    // A copy, so a setPlatform call during the awaits does not change this run's functions.
    const LocationPlatform platform = m_platform;
    setLoading(true);

    QCoro::Task<bool> enabledTask = platform.isServiceEnabled();
    const bool enabled = co_await std::move(enabledTask);
    if (!self)
        co_return;
    if (!enabled) {
        showLocationError(loc("locationServiceDisabled"));
        setLoading(false);
        co_return;
    }

    using Permission = LocationPlatform::Permission;
    QCoro::Task<Permission> checkTask = platform.checkPermission();
    Permission permission = co_await std::move(checkTask);
    if (!self)
        co_return;
    // Only a plain denial is asked once more; deniedForever skips the request and ends at the
    // check below, and so does a request that answers deniedForever.
    if (permission == Permission::denied) {
        QCoro::Task<Permission> requestTask = platform.requestPermission();
        permission = co_await std::move(requestTask);
        if (!self)
            co_return;
        if (permission == Permission::denied) {
            showLocationError(loc("locationPermissionDenied"));
            setLoading(false);
            co_return;
        }
    }
    if (permission == Permission::deniedForever) {
        showLocationError(loc("locationPermissionDeniedForever"));
        setLoading(false);
        co_return;
    }

    QCoro::Task<LocationPlatform::Position> positionTask = platform.currentPosition(kPositionTimeoutMs);
    const LocationPlatform::Position position = co_await std::move(positionTask);
    if (!self)
        co_return;
    // A refused fix gets the same message as a denied permission.
    if (position.refused) {
        showLocationError(loc("locationPermissionDenied"));
        setLoading(false);
        co_return;
    }
    // A missing coordinate reports the platform's error text, or "unknown error" when that text is
    // empty.
    if (!position.latitude || !position.longitude) {
        const QString error = position.error.isEmpty() ? QStringLiteral("unknown error") : position.error;
        showLocationError(
            AppLocalizations::translateParams(QStringLiteral("locationError"), {{QStringLiteral("error"), error}}));
        setLoading(false);
        co_return;
    }
    // setText fires the textChanged handlers, so the new values are validated and the screen
    // rebuilds.
    m_lat->setText(LocationPayload::sixDecimals(*position.latitude));
    m_lng->setText(LocationPayload::sixDecimals(*position.longitude));
    // No geocoding service here: the place name keeps its text.
    showLocationSuccess(loc("locationSuccess"));
    // Loading is cleared last, which restores the button icons and text.
    setLoading(false);
}
