#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/platform_image_picker.h"

// Wraps a screen's body so that an image file dragged from the desktop and
// dropped anywhere on it is read and handed to the screen. While a drag hovers
// over it, a drop hint covers the whole body.
class DesktopImageDropZone : public QWidget {
    Q_OBJECT
public:
    // Called with the dropped file (its bytes and name, or that it was over the
    // size limit and left unread); returns when done.
    using OnImage = std::function<QCoro::Task<>(PlatformImageResult image)>;

    // The extensions a dropped file qualifies by (compared in lower case).
    static const QStringList& extensions();

    DesktopImageDropZone(QWidget* child, OnImage onImage, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool isHovering() const { return m_hovering; }
    // The first dropped file that is an image, as a local path; the others are
    // ignored.
    static std::optional<QString> firstImagePath(const QList<QUrl>& urls);
    // The part of the name after its last "." in lower case (the whole name
    // when there is no "."), checked against extensions().
    static bool hasImageExtension(const QString& fileName);

    // Handles a drop of these URLs as if they had been dropped (reads the first
    // image and calls onImage).
    QCoro::Task<> handleDrop(QList<QUrl> urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovering(bool hovering);

    QWidget* m_child;
    OnImage m_onImage;
    QWidget* m_hint;
    bool m_hovering = false;
};
