#pragma once

#include <QString>

#include "core/json.h"

// The data map an organisation code stores for the content it carries, as the
// code edit sheet writes it when the content changes, and the labels the
// details sheet gives its keys.

// The data map of a payload, chosen by the content type id exactly as the type
// registry spells it: "url", "text", "phone" (without its first "tel:"),
// "email" (address, and subject and body when not empty), "sms" (phone, and
// the message after "?body=" when there is one), "wifi" (ssid, password and
// security, each only when not empty), "location" (lat, and lng when there are
// two numbers); every other type keeps the whole payload under "text".
ordered_json parseQrDataGlobal(const QString& typeId, const QString& payload);

// The label of a data key in the current language (the key compared without
// regard to case), or the key itself, unchanged, when it has no label.
QString translateKey(const QString& key);
