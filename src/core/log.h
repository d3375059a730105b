#pragma once

#include <QLoggingCategory>

// One logging category per area of the application. Failures are written at
// warning level (qCWarning), informational lines at info or debug level. A
// log line never carries a password, a token, a key or a whole device code.
//
// Rules such as QT_LOGGING_RULES="lumora.store.debug=true" switch an area's
// lines on or off.
Q_DECLARE_LOGGING_CATEGORY(lcApp) // "lumora.app": start-up, root window, hotkey
Q_DECLARE_LOGGING_CATEGORY(lcUi) // "lumora.ui": navigation, routes, overlays, widgets
Q_DECLARE_LOGGING_CATEGORY(lcReader) // "lumora.reader": the reader screen and its intake
Q_DECLARE_LOGGING_CATEGORY(lcStore) // "lumora.store": created codes, history, templates, preferences
Q_DECLARE_LOGGING_CATEGORY(lcRender) // "lumora.render": code images
Q_DECLARE_LOGGING_CATEGORY(lcBackendClient) // "lumora.backend.client": account calls, house ads, resolver
Q_DECLARE_LOGGING_CATEGORY(lcSync) // "lumora.sync": template sync host and client
Q_DECLARE_LOGGING_CATEGORY(lcTemplates) // "lumora.templates": the template randomizer
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // "lumora.platform": OS seams (screen capture, file dialog)
Q_DECLARE_LOGGING_CATEGORY(lcI18n) // "lumora.i18n": language tables
