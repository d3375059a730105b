#pragma once

// What callers include to read codes from image bytes: the only way any part
// of the program reads codes back from pixels.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The text of one code in the image, or null when none could be read.
QCoro::Task<std::optional<QString>> decodeFromBytes(QByteArray bytes);
// The texts of every code in the image (possibly empty); falls back to the
// single-code decode when the multi-code pass finds nothing.
QCoro::Task<QStringList> decodeAllFromBytes(QByteArray bytes);
// The text of one code as common readers find it in one plain pass over a finished image,
// without the recoveries decodeFromBytes tries for photos; null when they read nothing.
// It judges whether a made code will scan.
QCoro::Task<std::optional<QString>> decodePlainFromBytes(QByteArray bytes);
// decodeFromBytes of a file's content; null when the file cannot be read.
QCoro::Task<std::optional<QString>> decodeFromPath(QString path);
