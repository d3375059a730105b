#include "screens/create/types/url_input_screen.h"

#include "qr/payload/link_payloads.h"

UrlQRInputScreen::UrlQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : SingleFieldInputScreen(SingleFieldKind::link(), std::move(args), parent)
{
}

bool UrlQRInputScreen::hasWebScheme(const QString& trimmed) { return UrlPayload::hasWebScheme(trimmed); }

bool UrlQRInputScreen::isLink(const QString& text)
{
    // White space around a pasted link is dropped from the payload, so it does
    // not make the link invalid either.
    return isValidUrl(text.trimmed());
}

QString UrlQRInputScreen::formatUrl(const QString& text) { return UrlPayload::format(text); }
