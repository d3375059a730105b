#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QColor;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;

// The organisation's dashboard while its management pages are still to come:
// the organisation's name and code, whether this device signed in as its owner
// or as a member (with the role), the code-creation card for sessions with the
// right to create, the account-details card for members who may see them, and
// the sign-out. While it is open it answers the session's
// events: removal, a session ended elsewhere and a changed role are toasts
// (the first two back to the main menu), a busy slot is a dialog that takes
// the slot over or signs out.
class SmartAccountDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit SmartAccountDashboardScreen(QWidget* parent = nullptr);
    ~SmartAccountDashboardScreen() override;

    // The slot dialog while it is open, or null.
    QWidget* slotDialog() const { return m_slotDialog; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void installCallbacks();
    void clearCallbacks();
    void rebuild();
    void toFirstPage();
    void showSlotBusyDialog();
    void signOut();
    // A tappable card: an icon tile in the accent colour, a title and a description.
    QPushButton* actionCard(const QString& name, char32_t icon, const QColor& accent, const QString& titleText,
                            const QString& descText);
    // The creator in organisation mode with this session.
    void openCreator();

    QPointer<SmartAccountProvider> m_session;
    bool m_started = false;
    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_slotDialog;
};
