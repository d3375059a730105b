#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

class ScreenTitleBar;
class ZoomableImage;

// A page showing one picture centred under a title bar: the wheel zooms it, a drag pans it.
class CreatorImageViewer : public QWidget {
    Q_OBJECT
public:
    CreatorImageViewer(const QByteArray& image, const QString& title, QWidget* parent = nullptr);

    ScreenTitleBar* titleBar() const { return m_bar; }
    QImage image() const { return m_image; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();

    QImage m_image;
    ScreenTitleBar* m_bar = nullptr;
    ZoomableImage* m_view = nullptr;
};
