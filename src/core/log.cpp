/*
 * Defines the categories declared in the header, binding each to its dotted name so logging rules
 * can filter by area.
 */
#include "core/log.h"

Q_LOGGING_CATEGORY(lcApp, "lumora.app")
Q_LOGGING_CATEGORY(lcUi, "lumora.ui")
Q_LOGGING_CATEGORY(lcReader, "lumora.reader")
Q_LOGGING_CATEGORY(lcStore, "lumora.store")
Q_LOGGING_CATEGORY(lcRender, "lumora.render")
Q_LOGGING_CATEGORY(lcBackendClient, "lumora.backend.client")
Q_LOGGING_CATEGORY(lcSync, "lumora.sync")
Q_LOGGING_CATEGORY(lcTemplates, "lumora.templates")
Q_LOGGING_CATEGORY(lcPlatform, "lumora.platform")
Q_LOGGING_CATEGORY(lcI18n, "lumora.i18n")
