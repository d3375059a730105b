/*
 * Moves each synchronous decode of QRDecoderCore onto a QtConcurrent worker and suspends the
 * calling coroutine on the returned future until the result is ready. Bytes and paths are taken by
 * value, so each coroutine frame holds its own copy while it is suspended. decodeAllFromBytes
 * chains two such workers: the multi-code pass first, then the single-code ladder.
 */
#include "qr/read/qr_decoder_desktop.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "qr/read/qr_decoder_core.h"

// The futures are named before they are awaited: no temporary with a
// destructor lives inside a co_await expression.

QCoro::Task<std::optional<QString>> QRDecoderDesktop::decodeFromBytes(QByteArray bytes)
{
    QFuture<std::optional<QString>> work = QtConcurrent::run(&QRDecoderCore::decodeSync, bytes);
    std::optional<QString> text = co_await work;
    co_return text;
}

QCoro::Task<QStringList> QRDecoderDesktop::decodeAllFromBytes(QByteArray bytes)
{
    QFuture<QStringList> work = QtConcurrent::run(&QRDecoderCore::decodeMultiSync, bytes);
    QStringList all = co_await work;
    if (!all.isEmpty())
        co_return all;
    // Reached only when the one-pass multi reader found nothing; the ladder's recoveries may still
    // read one code, and an empty text is treated as no code.
    QCoro::Task<std::optional<QString>> singleTask = decodeFromBytes(bytes);
    const std::optional<QString> single = co_await singleTask;
    if (single && !single->isEmpty())
        co_return QStringList{*single};
    co_return QStringList{};
}

QCoro::Task<std::optional<QString>> QRDecoderDesktop::decodePlainFromBytes(QByteArray bytes)
{
    QFuture<std::optional<QString>> work = QtConcurrent::run(&QRDecoderCore::decodePlainSync, bytes);
    std::optional<QString> text = co_await work;
    co_return text;
}

QCoro::Task<std::optional<QString>> QRDecoderDesktop::decodeFromPath(QString path)
{
    QFuture<std::optional<QString>> work = QtConcurrent::run(&QRDecoderCore::decodeFileSync, path);
    std::optional<QString> text = co_await work;
    co_return text;
}
