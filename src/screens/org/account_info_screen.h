#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;

// The organisation's name, account code and recovery e-mail, to read and to
// copy; nothing here edits them. It redraws whenever the session changes.
class AccountInfoScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountInfoScreen(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // One value row: icon, label, the value as selectable bold text, and a copy button when `copyable`.
    QWidget* row(char32_t icon, const QString& labelKey, const QString& value, bool copyable = true);

    SmartAccountProvider* m_session = nullptr;
    bool m_started = false;
    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
