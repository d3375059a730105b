#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "models/qr_result.h"
#include "widgets/design/qr_designer_inputs.h"

class AnimatedSettingsCard;
class CenterIconSection;
class DesignComparisonView;
class OverlayHost;
class PickerArea;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class StyleSummaryButton;

// The body of the design step: the background choice, the before-and-after preview and the
// style controls (style sheet, centre icon, merged or separate placement, save as template,
// readability test). It keeps no design state: the host hands in every value and is told
// of every change through an action, then hands in the new values with setInputs. The
// panel's own state is its two expand flags and its scroll position.
class QRDesignerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollAnimationMs = 300;

    // What the save-template dialog stores.
    struct TemplateSave {
        QString name;
        QString description;
        QRStyleOptions style;
        bool isMerged = true;
        double qrX = 0.5;
        double qrY = 0.5;
        double qrScale = 0.25;
        std::optional<QByteArray> background;
        std::optional<QByteArray> preview;
        std::optional<QByteArray> centerIcon;
    };
    // Stores a template; true when it was written. The template store by default (tests
    // stand in a failing store through ScopedOverride).
    using TemplateSaver = std::function<QCoro::Task<bool>(TemplateSave)>;
    static TemplateSaver templateSaver;
    static QCoro::Task<bool> saveToTemplateStore(TemplateSave save);

    QRDesignerWidget(QRDesignerInputs inputs, QRDesignerActions actions, QWidget* parent = nullptr);
    ~QRDesignerWidget() override;

    // Shows new values in place; the expand flags and the scroll offset stay.
    void setInputs(QRDesignerInputs inputs);
    const QRDesignerInputs& inputs() const { return m_in; }
    const QRDesignerActions& actionsForDialogs() const { return m_act; }

    bool optionsExpanded() const { return m_optionsExpanded; }
    bool iconSectionExpanded() const { return m_iconSectionExpanded; }
    int savedScrollOffset() const { return m_savedScrollOffset; }
    // Remembers the scroll offset and scrolls to the top, so the preview stays in sight.
    void scrollToTopForPreview();
    // Scrolls back to the remembered offset.
    void restoreScrollPosition();

    // The dialogs (qr_designer_dialogs.cpp) and the readability test (qr_designer_test.cpp).
    QCoro::Task<> showShapeSelectionDialog();
    QCoro::Task<> showSaveTemplateDialog();
    QCoro::Task<> showQRDesignTipsDialog();
    QCoro::Task<> showImageOptionsDialog();
    QCoro::Task<> testTemplateReadability();
    // The result dialog of a test: the decoded text (none when nothing was read) and whether it
    // matched, the one verdict its scan and colour rows both show.
    QCoro::Task<> showRealTestResult(std::optional<QString> decoded, bool readable);
    // The sheet listing every field of a decoded content, each with a copy button.
    QCoro::Task<> showInQRReader(QRResult result);
    // The text a test encodes when the panel has no content.
    static const QString& testSampleText();
    QCoro::Task<> pickCenterIcon();

    // Parts, for the host's tests and the screenshot tool.
    QScrollArea* scrollArea() const { return m_scroll; }
    PickerArea* picker() const { return m_picker; }
    QWidget* designArea() const { return m_designArea; }
    DesignComparisonView* comparison() const { return m_comparison; }
    QPushButton* changeBackgroundButton() const { return m_changeBg; }
    QToolButton* adjustButton() const { return m_adjust; }
    QToolButton* removeBackgroundButton() const { return m_removeBg; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* mergedToggle() const { return m_merged; }
    AnimatedSettingsCard* settingsCard() const { return m_card; }
    QToolButton* tipsButton() const { return m_tips; }
    StyleSummaryButton* styleButton() const { return m_styleButton; }
    CenterIconSection* iconSection() const { return m_iconSection; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* testButton() const { return m_test; }

private:
    void build();
    // The colours of the panel's own buttons, from the theme of its window.
    void applyColors();
    // Everything the panel shows in the theme's colours again, after a theme switch.
    void restyle();
    void refresh();
    void toggleOptions();
    void animateScrollTo(int offset);
    // A copy of the style current now with one change.
    void changeStyle(const QRStyleOptions::Changes& changes);

    QRDesignerInputs m_in;
    QRDesignerActions m_act;
    bool m_optionsExpanded = false;
    bool m_iconSectionExpanded = false;
    int m_savedScrollOffset = 0;
    std::optional<bool> m_mergedShown; // the placement the toggle shows
    // The progress overlay of a running readability test; closed even when the panel goes.
    QPointer<QWidget> m_testProgress;
    QPointer<OverlayHost> m_testProgressHost;

    QScrollArea* m_scroll = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    PickerArea* m_picker = nullptr;
    QWidget* m_designArea = nullptr;
    QLabel* m_imageTitle = nullptr;
    DesignComparisonView* m_comparison = nullptr;
    QPushButton* m_changeBg = nullptr;
    QToolButton* m_adjust = nullptr;
    QToolButton* m_removeBg = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_merged = nullptr;
    AnimatedSettingsCard* m_card = nullptr;
    QToolButton* m_tips = nullptr;
    StyleSummaryButton* m_styleButton = nullptr;
    CenterIconSection* m_iconSection = nullptr;
    QWidget* m_saveRow = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_test = nullptr;
};
