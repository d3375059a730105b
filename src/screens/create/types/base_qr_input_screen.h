#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_template.h"
#include "screens/create/types/qr_validation_mixin.h"
#include "core/theme/base_theme.h"

class AppBarDivider;
class ProviderWatcher;
class QLineEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ScreenTitleBar;
class UnifiedQRTextField;

// The six named arguments every input screen is made with, in this order.
struct QRInputScreenArgs {
    // Receives the payload and the fixed template; its owner closes the screen.
    std::function<void(const QString& payload, const QRTemplate& qrTemplate)> onQRGenerated;
    // Accepted from the caller; no screen behaviour depends on it.
    std::function<void(const QString& payload)> onQRGeneratedWithCurrentSettings;
    // The caller already holds a design with a background picture; informative only.
    bool hasCurrentDesign = false;
    // An organisation code: no capacity check, longer field limits.
    bool smartMode = false;
    // Set by every caller (the creation flow and the organisation code editor).
    bool creatorFlow = false;
    // The data map of an existing code, read by initializeScreen() to prefill the form.
    std::optional<QVariantMap> initialData;
};

// The page every content type's input screen derives from. It owns the frame
// (title bar with "Clear all", scrolling body, the "Confirm" button), the
// capacity check and the hand-over of the payload; a concrete screen supplies
// its form and the seven hooks below. The page is its own state: the widget
// lives exactly as long as the shown screen.
//
// Screens are made by the content-type registry only; after construction the
// registry calls setUp(), which runs initializeScreen() once and builds the page
// (showing the page does the same when it was not done yet).
class BaseQRInputScreen : public QWidget, public QRValidationMixin {
    Q_OBJECT
public:
    explicit BaseQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);
    ~BaseQRInputScreen() override;

    const QRInputScreenArgs& args() const { return m_args; }
    bool smartMode() const { return m_args.smartMode; }
    bool creatorFlow() const { return m_args.creatorFlow; }
    bool hasCurrentDesign() const { return m_args.hasCurrentDesign; }
    const std::optional<QVariantMap>& initialData() const { return m_args.initialData; }

    // Runs initializeScreen() and the first build; later calls do nothing.
    void setUp();
    bool isSetUp() const { return m_setUp; }

    // The confirmation behind "Confirm": validate, check the capacity, build the
    // payload and hand it over with the fixed template. The screen stays open.
    void confirm();
    // Empties every clearable field in list order, then clearExtraState(); one redraw.
    void clearAllFields();
    // Builds the page again from the hooks (also on every theme or language change).
    void rebuild();

    // The template handed over with every payload, made anew (fresh creation time).
    static QRTemplate smartTemplate();

    QLabel* titleLabel() const { return m_title; }
    QToolButton* clearAllButton() const { return m_clearAll; }
    QPushButton* confirmButton() const { return m_confirm; }
    QWidget* inputContent() const { return m_content; }

protected:
    // --- hooks ---
    // Once, before the first build: prefill from initialData() and connect the
    // listeners that keep derived state current.
    virtual void initializeScreen() = 0;
    // True when the form can be encoded; otherwise one error toast and false.
    virtual bool validateInput() = 0;
    // The payload from the current field values; no side effects.
    virtual QString getFormattedData() const = 0;
    // The localised title of the screen.
    virtual QString getTypeTitle() const = 0;
    // The type's form, called on every build. The page takes the returned widget
    // into its body; returning the widget of the previous build keeps it (and its
    // text), returning a new one replaces and deletes the old one.
    virtual QWidget* buildInputContent(QWidget* context, const ThemeData& theme) = 0;
    // The fields "Clear all" empties, in the order in which they are emptied.
    virtual QList<UnifiedQRTextField*> clearableControllers() const = 0;
    // Resets what is not text (dates, choices, toggles); after the fields are emptied.
    virtual void clearExtraState() { }

    // False in smart mode and for an empty payload; else whether the payload
    // does not fit a version-40 symbol at level L.
    bool isOverCapacity() const;
    // Shows "qrDataTooLong" and gives false when the payload is over capacity.
    bool validateQRCapacity();

    void showEvent(QShowEvent* event) override;
    // Return in a one-line field that kept the focus confirms the screen.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void styleFrame(const ThemeData& theme);
    // The first text field in reading order takes the focus, so typing can start at once.
    void focusFirstField();

    QRInputScreenArgs m_args;
    bool m_setUp = false;
    bool m_firstFieldFocused = false;
    // The one-line field a Return was last typed in, while that key travels up.
    QPointer<QLineEdit> m_returnFrom;
    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_back;
    QLabel* m_title;
    QToolButton* m_clearAll;
    AppBarDivider* m_divider;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
    QPointer<QWidget> m_content;
    QWidget* m_buttonArea;
    QPushButton* m_confirm;
    ProviderWatcher* m_watcher;
};

// The screen and its state are one object in this widget toolkit.
using BaseQRInputScreenState = BaseQRInputScreen;
