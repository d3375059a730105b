#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <functional>

#include "qr/render/icon_badge_renderer.h"
#include "themes/base_theme.h"
#include "models/qr_result.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RevealCountBadge;

// Shows one parsed payload: a header naming the kind of content, one row per
// labelled field with a copy button, and an action chosen by the kind (open
// the link, write the e-mail, call, save the contact ...) beside a button that
// copies all fields. Everything it shows comes from its arguments; each action
// reports its outcome in the floating message area of the screen that holds
// the card (ScreenMessageArea), never through the application-wide toasts.
class QRResultCard : public QFrame {
    Q_OBJECT
public:
    // What the action button of a kind does.
    enum class Action { open, location, wifi, contact, event, copy };

    // How a kind is presented.
    struct Presentation {
        QString title;        // localization key, or the service's own name
        bool titleIsKey = true;
        QColor color;         // invalid: a colour of the theme (themeColor)
        enum class ThemeColor { none, primary, secondary } themeColor = ThemeColor::none;
        IconGlyph headerIcon;
        QString actionLabelKey;
        IconGlyph actionIcon;
        Action action = Action::open;
    };

    // Opens a link in the program that handles its scheme; answers whether it
    // was opened. Tests install their own to record the links.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Schemes a scanned link may be handed to the system with; any other link
    // is copied instead.
    static const QStringList& openableSchemes();

    // Durations of the floating messages.
    static constexpr int kCopiedMessageMs = 2000;

    QRResultCard(QRResult result, std::function<void()> onReset, int scanCount = 0, QWidget* parent = nullptr);
    ~QRResultCard() override;

    const QRResult& result() const { return m_result; }
    int scanCount() const { return m_scanCount; }

    // The presentation of a kind, its title as shown and its colour in a theme.
    static Presentation presentation(QRResultType type);
    static QString typeLabel(QRResultType type);
    static QColor typeColor(QRResultType type, const ThemeData& theme);
    // A field label as shown: the text of its key for the known labels, any
    // other label as it is. Values are never translated.
    static QString translateFieldLabel(const QString& label);
    // The non-empty fields as "label: value" lines.
    static QString formatAllFieldsForCopy(const QRResult& result);

    // The action of the result's kind (what the action button runs).
    QCoro::Task<> executeAction();
    // Opens a link from the payload (see the source for the rules) or copies it.
    QCoro::Task<> launchUrl(QString url);

    // Replaces the opener (null restores the desktop's own).
    static void setUrlOpener(UrlOpener opener);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void restyle();
    void copyToClipboard(const QString& text, const QString& messageKey = QString());
    void showError(const QString& key);
    void showMessage(const QString& text, int tone, int durationMs);
    void connectToWifi();
    void saveContact();
    void addToCalendar();

    QRResult m_result;
    std::function<void()> m_onReset;
    int m_scanCount;
    Presentation m_presentation;

    QLabel* m_iconBox = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_scanned = nullptr;
    RevealCountBadge* m_badge = nullptr;
    QToolButton* m_reset = nullptr;
    struct FieldRow {
        QWidget* box;
        QLabel* label;
        QWidget* value;
        QToolButton* copy;
    };
    QList<FieldRow> m_rows;
    QPushButton* m_action = nullptr;
    QToolButton* m_copyAll = nullptr;
    bool m_restyling = false;
    double m_styledFactor = -1;
};
