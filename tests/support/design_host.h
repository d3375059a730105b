#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <optional>

#include "models/qr_style_options.h"
#include "widgets/design/qr_designer_inputs.h"

class LivePreviewRenderer;
#include "screens/design/merged_bg_crop_screen.h"
class Navigator;
#include "widgets/design/qr_designer_widget.h"
class QWidget;

// A small stand-in for the creator's design step until the creator embeds the panel: it
// holds what the creator holds (style, pictures, no-background mode, merged flag, placement,
// split, busy flag, rendered image, preview text), does what the creator does behind each
// action of the panel (pick through the platform picker, render with the live preview
// renderer, remove, no background, the crop page, merged toggle, template saved) and hands
// the panel its new inputs after each.
class DesignHost : public QObject {
    Q_OBJECT
public:
    explicit DesignHost(QObject* parent = nullptr);
    ~DesignHost() override;

    // The panel, made on the first call (owned by `parent`).
    QRDesignerWidget* panel(QWidget* parent = nullptr);
    // The text the design encodes (the data step's payload).
    void setPayload(const QString& text);
    // Template editing: no save button, no skip, the template's image as "before".
    void setTemplateEditing(std::optional<QByteArray> templateImage, bool lockedCenterIcon);

    QRDesignerInputs inputs() const;
    QRDesignerActions actions();

    // What the host holds.
    QRStyleOptions style;
    std::optional<QByteArray> bgImage;
    std::optional<QByteArray> pickedImage;
    bool noBackground = false;
    bool merged = false;
    QPointF qrOffset{0.5, 0.5};
    double qrScale = 0.25;
    std::optional<QSize> imageSize;
    double split = 0.5;
    bool busy = false;
    std::optional<QByteArray> qrImage;
    std::optional<QString> previewText;
    std::optional<QString> payload;
    std::optional<QByteArray> templateImage;
    bool editingTemplate = false;
    bool lockedCenterIcon = false;
    int skipCount = 0;
    int favoriteCount = -1;
    std::optional<QPair<QByteArray, QString>> lastImageTap;

    LivePreviewRenderer* renderer() const { return m_renderer; }
    // The crop page while it is shown.
    MergedBgCropScreen* cropScreen() const { return m_crop; }

    // The creator's actions.
    QCoro::Task<> pickImage(DesignImageSource source);
    void updateStyle(const QRStyleOptions& next);
    void removeImage();
    void noBackgroundMode();
    QCoro::Task<> openMergedBgCrop();
    void setMerged(bool value);
    QCoro::Task<> templateSaved();

Q_SIGNALS:
    // A new rendering is stored (or a render failed and the busy flag went off).
    void rendered();
    void cropClosed();
    void favoritesCounted();

private:
    void render();
    void update();
    std::optional<QString> designText() const;

    LivePreviewRenderer* m_renderer;
    QPointer<QRDesignerWidget> m_panel;
    QPointer<MergedBgCropScreen> m_crop;
};
