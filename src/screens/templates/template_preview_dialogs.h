#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_template.h"

class QLabel;
class QPushButton;
class QStackedWidget;

// A template rendered for its preview or readability test.
struct TemplateRender {
    std::optional<QByteArray> bg; // the background picture as read from its file
    QString data; // what the code encodes
    QByteArray image; // the rendered PNG
    QRStyleOptions opts; // the style, with the centre icon filled in
};

// The final image of a code made with a template, in a dialog card shown as an
// overlay. It starts loading when built and never loads again.
class TemplatePreviewDialog : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<TemplateRender>()>;

    // `windowSize` gives the picture's side (previewSide).
    TemplatePreviewDialog(QRTemplate tpl, Loader loadPreview, QSize windowSize, QWidget* parent = nullptr);

    // The side of the picture: the window's shorter side less 120, held to 180..280.
    static int previewSide(QSize windowSize);

    bool isLoading() const { return m_loading; }
    std::optional<QByteArray> imageBytes() const { return m_image; }
    int side() const { return m_side; }

Q_SIGNALS:
    void loaded();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load(Loader loader);

    QRTemplate m_template;
    int m_side;
    bool m_loading = true;
    std::optional<QByteArray> m_image;
    QStackedWidget* m_body;
    QLabel* m_picture;
    QWidget* m_pictureBox;
};

// The verdict of a readability test with the rendered image, the expected and
// the decoded text.
class TemplateTestResultDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCutLength = 60;

    TemplateTestResultDialog(QByteArray imageBytes, bool passed, std::optional<QString> decodedText,
                             QString expectedText, QWidget* parent = nullptr);

    // A text longer than kCutLength UTF-16 code units: its first kCutLength and "…".
    static QString cut(const QString& text);

    bool passed() const { return m_passed; }
    QString expectedShown() const;
    QString decodedShown() const;
    QPushButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_passed;
    QLabel* m_expected = nullptr;
    QLabel* m_decoded = nullptr;
    QPushButton* m_close = nullptr;
};
