#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QWidget>

class QAbstractButton;

// The code image on its own: a white box with the image in a square and a
// Close button. The image is drawn without smoothing so modules keep sharp
// edges.
class QrViewDialog : public QWidget {
    Q_OBJECT
public:
    explicit QrViewDialog(QByteArray imageBytes, QWidget* window, QWidget* parent = nullptr);

    // The image square's side in a window: its shorter side minus 88, kept
    // between 160 and 340.
    static int imageSide(QSize window);
    int imageSide() const;
    QAbstractButton* closeButton() const { return m_close; }
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeDialog();

    QImage m_image;
    QWidget* m_window;
    QAbstractButton* m_close;
};

// Shows the image in a dialog over the window `context` is in, behind a black
// barrier at 87 %; a click outside or Close closes it. Returns at once; with no
// image bytes nothing opens.
void showQrFullScreen(QWidget* context, const QByteArray& imageBytes);
