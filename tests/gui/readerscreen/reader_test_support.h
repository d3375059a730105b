#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

#include "support/event_wait.h"
#include "support/png_bytes.h"
#include "support/temp_data_folder.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"

// A plain QR code of a text: black modules of `moduleSize` pixels with a
// four-module quiet zone, on white.
QImage qrImage(const QString& text, int moduleSize = 6);
// Several codes side by side on one white picture.
QImage qrRow(const QStringList& texts, int moduleSize = 5);

// A stand-in main window: a page stack and an overlay host, as the root
// window gives the screens.
class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    QWidget* window() const { return m_window.get(); }
    Navigator* navigator() const { return m_navigator; }
    OverlayHost* overlays() const { return m_overlays; }
    // The newest overlay content of the given object name, or null.
    QWidget* overlayNamed(const QString& objectName) const;

private:
    std::unique_ptr<QWidget> m_window;
    Navigator* m_navigator;
    OverlayHost* m_overlays;
};

// Runs the event loop until the condition holds or the time runs out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kEventWaitMs);
void settle(int rounds = 5);

// Fresh program data and stores for every test (the template store lives in
// that data folder); the stand-ins of the picker and the capture are removed
// afterwards.
class ReaderTest : public DataFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
