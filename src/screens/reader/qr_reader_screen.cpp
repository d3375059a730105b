#include "screens/reader/qr_reader_screen.h"

QRReaderScreen::QRReaderScreen(QRReaderScreenOptions options, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Reader"), parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("QRReaderScreen"));
}
