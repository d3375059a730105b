/*
 * Reads the device's position once through Qt Positioning and returns it as a Fix, or as an error
 * text when no position comes. Each currentPosition call makes a fresh source and wraps it in a
 * PositionRequest. The request turns the first position, error or timeout into a Fix, emits done,
 * and the coroutine awaits that signal. isAvailable makes its own short-lived source only to ask
 * whether any positioning method is offered. Setting PositionService::sourceFactory replaces the
 * default source in both.
 */
#include "platform/position_service.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/log.h"

namespace {

// Both paths pass a null parent, so the returned unique_ptr is the source's only owner; a null
// result passes straight through and callers treat it as no source.
std::unique_ptr<QGeoPositionInfoSource> makeSource()
{
    QGeoPositionInfoSource* source = PositionService::sourceFactory
        ? PositionService::sourceFactory(nullptr)
        : QGeoPositionInfoSource::createDefaultSource(nullptr);
    return std::unique_ptr<QGeoPositionInfoSource>(source);
}

QString errorText(QGeoPositionInfoSource::Error error)
{
    // Each error code not listed falls to the generic text.
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("access to the position was refused");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("the location service was closed");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("no position within the time limit");
    default:
        return QStringLiteral("the location service failed");
    }
}

// Collects the one answer of a position request.
class PositionRequest : public QObject {
    Q_OBJECT
public:
    // Every connection uses this request as its context, so the connections end when the request
    // is destroyed.
    explicit PositionRequest(QGeoPositionInfoSource* source)
    {
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
            // A reported but invalid position ends the request as a failure rather than being
            // ignored.
            if (!info.isValid() || !info.coordinate().isValid()) {
                finish({std::nullopt, std::nullopt, QStringLiteral("the position is not valid")});
                return;
            }
            finish({info.coordinate().latitude(), info.coordinate().longitude(), QString()});
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
            // refused is set only for AccessError; every other failure leaves it false.
            finish({std::nullopt, std::nullopt, errorText(error), error == QGeoPositionInfoSource::AccessError});
        });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { finish({std::nullopt, std::nullopt, errorText(QGeoPositionInfoSource::UpdateTimeoutError)}); });
    }

    // With timeoutMs 5000 the source is asked to answer within 5000 ms and our timer fires at 5500
    // ms, so a source that never reports anything still ends the request.
    void start(QGeoPositionInfoSource* source, int timeoutMs)
    {
        // The source's own limit and ours: whichever comes first ends the request.
        m_timer.start(timeoutMs + 500);
        source->requestUpdate(timeoutMs);
    }

    PositionService::Fix fix;

Q_SIGNALS:
    void done();

private:
    // The first of position, error or timeout wins; later calls return at once, so done is emitted
    // only once and fix is never overwritten.
    void finish(PositionService::Fix result)
    {
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        fix = std::move(result);
        Q_EMIT done();
    }

    QTimer m_timer;
    bool m_done = false;
};

} // namespace

bool PositionService::isAvailable()
{
    const std::unique_ptr<QGeoPositionInfoSource> source = makeSource();
    if (!source) {
        qCInfo(lcPlatform) << "No position source on this system";
        return false;
    }
    // A source whose service does not answer offers no method.
    return source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<PositionService::Fix> PositionService::currentPosition(int timeoutMs)
{
    std::unique_ptr<QGeoPositionInfoSource> source = makeSource();
    if (!source)
        co_return Fix{std::nullopt, std::nullopt, QStringLiteral("no position source")};
    // Satellites are preferred for this request.
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    // The request sits in the coroutine frame and is destroyed before source, so its connections
    // are gone before the source is freed.
    PositionRequest request(source.get());
    // The wait on done is created before start(), so an answer arriving as soon as the request
    // starts is not missed.
    QCoro::Task<std::tuple<>> answered = qCoro(&request, &PositionRequest::done);
    request.start(source.get(), timeoutMs);
    co_await std::move(answered);
    co_return request.fix;
}

#include "position_service.moc"
