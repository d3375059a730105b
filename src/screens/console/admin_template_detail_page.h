#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_style_options.h"
#include "models/ready_template.h"

class AnimatedSettingsCard;
class BusySpinner;
class QFrame;
class QHBoxLayout;
class QLabel;
class QEvent;
class QScrollArea;
class QVBoxLayout;
class ScreenTitleBar;
class ToggleSwitch;
class UnifiedQRTextField;
class QWidget;

// Edits one ready-template row: its design (through the style sheet), its
// name and description, and its built-in centre icon (the glyph of its
// content kind, the app's logo, the plate behind the glyph and its colour).
// Tests the design by rendering and decoding it, and saves the row in place or
// as a new unpublished copy. Pushed by the templates section; it pops with the
// saved row, or with nothing when left by the back button.
class AdminTemplateDetailPage : public QWidget {
    Q_OBJECT
public:
    // The centre-icon picture of a row whose built-in value is set: the
    // materialised template's icon file. Tests put a stand-in here.
    using IconSource = std::function<QCoro::Task<std::optional<QByteArray>>(ReadyTemplate row)>;
    static IconSource iconSource;
    static QCoro::Task<std::optional<QByteArray>> materializedIcon(ReadyTemplate row);

    AdminTemplateDetailPage(ReadyTemplate row, QString orgCode, QString deviceCode, QString sessionToken, QString lang,
                            QWidget* parent = nullptr);
    ~AdminTemplateDetailPage() override;

    const QRStyleOptions& style() const { return m_style; }
    const std::optional<QString>& builtinIcon() const { return m_builtin; }
    const std::optional<QString>& kind() const { return m_kind; }
    bool useTypeIcon() const { return m_useTypeIcon; }
    bool useAppLogo() const { return m_useAppLogo; }
    bool iconBg() const { return m_iconBg; }
    QRgb iconBgColor() const { return m_iconBgColor; }
    bool isSaving() const { return m_saving; }
    // The candidate plate colours shown.
    QList<QRgb> colorCandidates() const;

    void setUseTypeIcon(bool on);
    void setUseAppLogo(bool on);
    void setIconBg(bool on);
    void setIconBgColor(QRgb color);
    void setName(const QString& name);
    void setDescription(const QString& description);
    // Takes a design from the style sheet.
    void setDesign(const QRStyleOptions& style);

    QCoro::Task<> recompute();
    QCoro::Task<> runTest();
    QCoro::Task<> save(bool asCopy);
    QCoro::Task<> openDesignSheet();

Q_SIGNALS:
    // A recomputation set the style (only the newest one does).
    void recomputed();
    // The page state changed and was redrawn.
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildBody();
    // Puts every text of the page in the current language.
    void retranslate();
    void fillBottomButtons();
    void restyle();
    void refreshPreview();
    void refreshSwitches();
    void applyTheme();
    std::optional<QString> token() const;

    ReadyTemplate m_row;
    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    QString m_lang;

    std::optional<QString> m_kind;
    bool m_useTypeIcon = false;
    bool m_useAppLogo = false;
    bool m_iconBg = true;
    QRgb m_iconBgColor = 0xFFFFFFFF;
    QRStyleOptions m_style;
    std::optional<QString> m_builtin;
    bool m_saving = false;
    int m_recomputeGeneration = 0;
    // The generation whose result the style and built-in value hold.
    int m_appliedGeneration = 0;

    ScreenTitleBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_previewBox = nullptr;
    QHBoxLayout* m_previewRow = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_designButton = nullptr;
    AnimatedSettingsCard* m_nameCard = nullptr;
    UnifiedQRTextField* m_nameField = nullptr;
    UnifiedQRTextField* m_descField = nullptr;
    ToggleSwitch* m_logoSwitch = nullptr;
    QWidget* m_typeRow = nullptr;
    ToggleSwitch* m_typeSwitch = nullptr;
    QWidget* m_bgRow = nullptr;
    ToggleSwitch* m_bgSwitch = nullptr;
    QWidget* m_colorPicker = nullptr;
    QWidget* m_bottomButtons = nullptr;
    BusySpinner* m_bottomSpinner = nullptr;
    QFrame* m_divider = nullptr;
    QLabel* m_iconOptionsLabel = nullptr;
    QLabel* m_logoLabel = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_bgLabel = nullptr;
};
