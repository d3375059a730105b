#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>
#include <optional>

class ProviderWatcher;
class QScrollArea;
class QVBoxLayout;

// Step 4 of the creator: what was just created and what can be done with it.
//
// A code created on this device shows "Smart code created successfully!", its
// image, Download (saved through FileService::saveImage) and Share (handed to
// FileService::shareImage). An organisation batch of one code shows the same
// with its short id and a copy button; a batch of several lists one row per
// code (copy, download, share) under "N codes created" with Download All and
// Share All. "Create Another" asks the creator to start over (resetRequested).
class CreatorDoneStep : public QWidget {
    Q_OBJECT
public:
    explicit CreatorDoneStep(QWidget* parent = nullptr);

    // The image of a code created on this device; none shows a spinner while it comes.
    void showRegular(const std::optional<QByteArray>& image);
    // Where the code sits in a batch picture: its centre as fractions of the
    // picture, its side as a fraction of the picture's width.
    struct CodePlacement {
        QPointF centre;
        double scale = 0.25;
    };
    // The short ids and images (same order) of an organisation batch; with a
    // placement the step shows each code's part of its picture, large enough to read.
    void showBatch(const QStringList& codes, const QList<QByteArray>& images,
                   std::optional<CodePlacement> placement = std::nullopt);
    // The part of a picture that shows its code: the code's square with a
    // margin of 8 % of its side, inside the picture; the whole picture without placement.
    static QImage codeView(const QImage& picture, const std::optional<CodePlacement>& placement);

    // The actions of the step; each reports its outcome in a toast while the step exists.
    QCoro::Task<> save(QByteArray image);
    QCoro::Task<> share(QByteArray image);
    QCoro::Task<> copy(QString text);
    QCoro::Task<> downloadAll();
    QCoro::Task<> shareAll();

Q_SIGNALS:
    void resetRequested();
    // "Done": leave the creator, as Esc and the system back do at this step.
    void closeRequested();

private:
    void rebuild();
    void buildSingle(const QByteArray& image, const std::optional<QString>& code);
    void buildRows();

    bool m_batch = false;
    std::optional<CodePlacement> m_placement;
    std::optional<QByteArray> m_image;
    QStringList m_codes;
    QList<QByteArray> m_images;
    QScrollArea* m_scroll;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    ProviderWatcher* m_watcher;
};
