#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QToolButton;
struct ThemeData;

// The bar across the top of a page: a back button on the leading side, the
// page title, and optional action buttons on the trailing side. The page
// styles the title (its size and weight differ between pages), decides when
// the back button shows and what going back does (backRequested), and calls
// applyTheme whenever its theme or reading direction changes.
class ScreenTitleBar : public QWidget {
    Q_OBJECT
public:
    // How the back button looks: a plain raised-on-hover tool button, or a
    // 48 x 48 circle tinted under the pointer and while pressed.
    enum class BackStyle {
        plain,
        round
    };

    explicit ScreenTitleBar(QWidget* parent = nullptr, BackStyle backStyle = BackStyle::plain);

    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QHBoxLayout* row() const { return m_row; }

    // Adds a widget after the title (after the ones added before).
    void addAction(QWidget* action);
    // Centres the title, balancing the back button with an empty space of its
    // width on the trailing side.
    void setTitleCentred(bool centred);

    // The back arrow (pointing towards the reading start) and its tint from
    // the theme; the tooltip in the current language.
    void applyTheme(const ThemeData& theme);

signals:
    void backRequested();

private:
    BackStyle m_backStyle;
    QHBoxLayout* m_row = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QSpacerItem* m_balance = nullptr;
};
