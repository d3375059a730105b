#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "widgets/common/placeholder_page.h"

// What the reader does when it opens (all off: an idle reader).
struct QRReaderScreenOptions {
    std::optional<QString> sharedImagePath;
    std::optional<QString> raw;
    std::optional<QStringList> raws;
    std::optional<QString> imagePath;
    bool screenScan = false;
    bool gallery = false;
    bool camera = false;
    bool quick = false;
};

// The screen on which the user reads codes.
class QRReaderScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit QRReaderScreen(QRReaderScreenOptions options = {}, QWidget* parent = nullptr);
    const QRReaderScreenOptions& options() const { return m_options; }

private:
    QRReaderScreenOptions m_options;
};
