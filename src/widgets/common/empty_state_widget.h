#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// Fills an empty list: a faint icon, a title, an optional message and, when
// a retry action is given, a "try again" button.
class EmptyStateWidget : public QWidget {
    Q_OBJECT
public:
    EmptyStateWidget(char32_t icon, const QString& title, std::optional<QString> message = std::nullopt,
                     std::function<void()> onRetry = {}, int iconSize = 64, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshStyle();

    char32_t m_glyph;
    int m_iconSize;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
};
