#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_template.h"
#include "screens/create/qr_creator_state.h"
#include "screens/create/creator_preview.h"
#include "services/design/live_preview_renderer.h"
#include "widgets/design/qr_designer_inputs.h"

class CreatorDataStep;
class CreatorDoneStep;
class CreatorSettingsStep;
class QLabel;
class QRCreatorStepBar;
class QRDesignerWidget;
class QVariantAnimation;
class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;
struct OrgBatchRequest;

// What the creator is opened with; fixed for the screen's life.
struct QRCreatorParams {
    QRCreatorMode mode = QRCreatorMode::regular;
    SmartAccountProvider* accountProvider = nullptr; // the organisation session (organisation mode)
    std::optional<QRTemplate> editTemplate; // given: the screen is the template editor
    std::function<void()> onTemplatesChanged; // the calling template list's reload
    bool isFreshDuplicate = false; // the edited template is a copy, deleted when left unsaved

    // From a route's arguments: none or a QVariantMap with "mode" ("regular" or "smart")
    // and "session" (a SmartAccountProvider), or a TemplateEditRequest.
    static QRCreatorParams fromRoute(const QVariant& arguments);
};

// The one screen through which a code is made, in five steps: 0 data (a content type and
// its form), 1 design, 2 templates, 3 settings and create, 4 done. Opened with a template
// it is the template editor: it stays at the design step and saves into that template.
//
// The state lives in QRCreatorState; every change goes through setState (or an action) and
// is followed by stateChanged, on which the frame and the step views redraw. The actions are
// in qr_creator_actions.cpp and qr_creator_editor.cpp, the step views in their own files.
class QRCreatorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 220;

    // The render behind every preview, run on the renderer's worker (tests stand in a slow
    // or checking one through ScopedOverride).
    static inline LivePreviewRenderer::RenderFunction previewRenderFunction = &LivePreviewRenderer::renderPreview;

    explicit QRCreatorScreen(QRCreatorParams params, QWidget* parent = nullptr);
    ~QRCreatorScreen() override;

    const QRCreatorParams& params() const { return m_params; }
    const QRCreatorState& state() const { return m_s; }
    // Applies a change to the state and redraws (one state change).
    void setState(const std::function<void(QRCreatorState&)>& change);
    bool isEditor() const { return m_params.editTemplate.has_value(); }
    // An unsaved fresh duplicate is being edited: leaving deletes the copy.
    bool guardsBack() const;

    // ---- Frame and navigation
    void handleBack();
    // The system back (Esc, Alt+Left, the mouse's back button): true when the creator
    // answered it itself (an unsaved fresh duplicate runs cancelEdit).
    bool handleSystemBack();
    void onStepBarFavoriteTap();
    // Closes the creator's page.
    void closeScreen();

    // ---- Data (qr_creator_actions.cpp)
    void pushDataInputScreen(const QString& typeId);
    // The payload handed back by an input screen.
    void onPayloadConfirmed(const QString& typeId, const QString& payload);
    // The text the design and templates steps encode.
    std::optional<QString> designData() const;
    // The text a preview encodes for `text`: the sample link in organisation mode or when
    // the text cannot be encoded, else the text.
    QString previewData(const QString& text) const;
    static QString samplePreviewLink();

    // ---- Preview and background (qr_creator_actions.cpp)
    QCoro::Task<> generateDesignQR();
    void updateQRStyle();
    void generateQRWithTemplate(const QString& text, const QRTemplate& tpl);
    QCoro::Task<> generateQRNoBackground();
    QCoro::Task<> pickImage(DesignImageSource source);
    void removeImage();
    QCoro::Task<> openMergedBgCrop();
    QCoro::Task<> openPositionScreen(QByteArray codeImage);
    void openImageViewer(const QByteArray& image, const QString& title);
    QCoro::Task<> loadFavoritesCount();
    // Applies a template chosen in the templates step and moves to step 3.
    void applyTemplate(const QRTemplate& tpl);
    // The design panel's requests.
    QRDesignerActions designerActions();
    QRDesignerInputs designerInputs() const;
    static QByteArray buildTransparentImage();

    // ---- Settings, creation and the done step (qr_creator_create.cpp)
    // The create button: the create checks, then one code on this device, or the
    // organisation's codes in organisation mode.
    QCoro::Task<> create();
    // One code in the created-codes store: rendered, read back, kept with its image; the
    // done step on success, an error toast and step 3 otherwise.
    QCoro::Task<> createLocal();
    // The organisation's codes, `count` of them made on the backend one after the other
    // (qr_creator_org_batch.cpp): the done step with every code made, an error toast when
    // fewer were made than asked, step 3 when none was.
    QCoro::Task<> createSmart(int count);
    // What the batch needs, copied from the state and the session.
    OrgBatchRequest orgBatchRequest(int count) const;
    // The organisation wallet's balances (organisation mode with a session).
    QCoro::Task<> loadWalletBalance();
    // "Create Another": back to step 0 with no visibility chosen; everything else stays.
    void reset();
    // The values the settings step shows: the state's settings and the template in use.
    CreatorSettingsValues settingsValues() const;

    // ---- Template editor (qr_creator_editor.cpp)
    QCoro::Task<> loadEditTemplateImage();
    QCoro::Task<> saveEditTemplate();
    struct NameAndDescription {
        QString name;
        QString description;
    };
    QCoro::Task<std::optional<NameAndDescription>> showEditNameDescDialog(QString name, QString description);
    QCoro::Task<> cancelEdit();
    // The template editor's pictures are loaded and its first preview rendered.
    bool isEditTemplateLoaded() const { return m_editLoaded; }

    // ---- Parts, for the step views and tests
    ScreenTitleBar* titleBar() const { return m_bar; }
    QRCreatorStepBar* stepBar() const { return m_stepBar; }
    QWidget* stepView() const { return m_stepView; }
    // The parent of the step views: a view made inside it takes the window's theme at once.
    QWidget* stepHost() const { return m_body; }
    QRDesignerWidget* designer() const;
    // The embedded template list while step 2 shows.
    QWidget* templateList() const;
    CreatorPreview* preview() const { return m_preview; }
    // The step widgets while their step shows; null otherwise.
    CreatorDataStep* dataStep() const;
    CreatorSettingsStep* settingsStep() const;
    CreatorDoneStep* doneStep() const;

Q_SIGNALS:
    // The state changed; the frame has redrawn and the step views redraw on it.
    void stateChanged();
    // A render ended: a new preview is stored, or the render failed.
    void previewSettled();
    // The template editor's load after the first frame is done.
    void editTemplateLoaded();
    // The template save ended (saved or failed).
    void editSaveFinished(bool saved);
    // A press of the create button was answered: codes created, or stopped by a check,
    // a refusal or a failure.
    void createFinished();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFrame();
    void applyTheme();
    void refresh();
    void showCurrentStep();
    QWidget* buildStep();
    QString stepKey() const;
    void crossFade(const QPixmap& outgoing);
    // Asks the renderer for `text` in `style`; `picture` drawn inside when given.
    void requestRender(const QString& text, const QRStyleOptions& style, std::optional<QByteArray> picture);
    std::optional<QByteArray> mergedBackground() const;
    void syncRendering();
    CreatorPreview* makePreview();
    // Drops the renderer and whatever it is rendering; a new one takes its place.
    void resetRenderer();
    // Completes when no render runs or waits.
    QCoro::Task<> waitRenderIdle();
    // Marks a creation as running or ended, on the state and the create button.
    void setCreating(bool creating);

    QRCreatorParams m_params;
    QRCreatorState m_s;
    CreatorPreview* m_preview = nullptr;
    bool m_saving = false;
    bool m_closing = false;
    bool m_cancelling = false;
    bool m_editLoaded = false;
    bool m_firstShown = false;

    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_barDivider = nullptr;
    QRCreatorStepBar* m_stepBar = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_stepView;
    QString m_stepKey;
    QLabel* m_fadeOut = nullptr;
    QVariantAnimation* m_fade = nullptr;
};
