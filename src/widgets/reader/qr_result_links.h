#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Which links from a scanned code the reader hands to the system, and the
// device code that links to the backend's public resolver carry.
namespace QRResultLinks {

// Opens a link in the program that handles its scheme; answers whether it was
// opened. Tests install their own to record the links.
using UrlOpener = std::function<bool(const QUrl&)>;

// Schemes a scanned link may be handed to the system with; any other link is
// copied instead.
const QStringList& openableSchemes();

// The link to open for a scanned one: "www." links get "https://"; a link to
// the configured backend's public resolver carries this device's code ("d")
// and "s=lumora", so the backend can count the scan per device. A look-alike
// link on another host, or one whose device code cannot be had, stays as it is.
QCoro::Task<QString> resolve(QString url);

// Hands the link to the installed opener, or to the desktop's own.
bool open(const QUrl& link);
// Replaces the opener (null restores the desktop's own).
void setUrlOpener(UrlOpener opener);

} // namespace QRResultLinks
