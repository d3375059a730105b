/*
 * Builds the design step: a QRDesignerWidget fed by the creator's designer inputs and actions,
 * plus controls that depend on whether the creator runs as the template editor, which is decided
 * once at construction. Outside the editor, a Next button is placed by hand over the panel and
 * moves the creator to step 2. In the editor, a bar below the panel calls cancelEdit or
 * saveEditTemplate. Each stateChanged of the creator reruns refresh, which pushes fresh inputs
 * into the panel, shows or hides Next depending on whether a background exists, and disables the
 * edit buttons while rendering.
 */
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/design/qr_designer_widget.h"
#include "widgets/reader/busy_spinner.h"

namespace {

constexpr int kNextHeight = 52;
// This is larger than the button's height plus its 16-pixel margin (52 + 16 = 68), so the last
// content can scroll fully clear of the button.
constexpr int kNextReserve = 80; // empty space kept at the panel's end under the Next button
// Code point passed to MaterialIcon::icon for the Save Edit button's icon.
constexpr char32_t kSaveGlyph = 0xe161;

// Step 1: the design panel fed from the creator's state. Outside the template editor a
// floating Next button sits over the panel while there is no background; in the editor a
// bar with Cancel Edit and Save Edit sits under it.
class CreatorDesignStep : public QWidget {
public:
    explicit CreatorDesignStep(QRCreatorScreen& creator)
        : QWidget(creator.stepHost())
        , m_creator(&creator)
    {
        setObjectName(QStringLiteral("creatorDesignStep"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The panel takes all spare height; in the editor, the bar is added beneath it.
        m_panel = new QRDesignerWidget(creator.designerInputs(), creator.designerActions(), this);
        column->addWidget(m_panel, 1);
        if (creator.isEditor()) {
            m_editBar = new QWidget(this);
            m_editBar->setObjectName(QStringLiteral("editBar"));
            auto* row = new QHBoxLayout(m_editBar);
            row->setContentsMargins(16, 10, 16, 12);
            row->setSpacing(12);
            m_cancel = new QPushButton(m_editBar);
            m_cancel->setObjectName(QStringLiteral("cancelEditButton"));
            m_save = new QPushButton(m_editBar);
            m_save->setObjectName(QStringLiteral("saveEditButton"));
            for (QPushButton* b : {m_cancel, m_save}) {
                b->setMinimumHeight(50);
                b->setCursor(Qt::PointingHandCursor);
                row->addWidget(b, 1);
            }
            // The spinner is a child of the Save button and is placed inside it where the icon
            // was, by applyEditIcons.
            m_spinner = new BusySpinner(Qt::white, 16, m_save);
            m_spinner->hide();
            QPointer<QRCreatorScreen> owner(&creator);
            QObject::connect(m_cancel, &QPushButton::clicked, this, [owner] {
                if (owner)
                    owner->cancelEdit();
            });
            QObject::connect(m_save, &QPushButton::clicked, this, [owner] {
                if (owner)
                    owner->saveEditTemplate();
            });
            column->addWidget(m_editBar);
        } else {
            // The Next button is never added to the layout. placeNext sets its geometry over the
            // bottom of the panel, which is what makes it float.
            m_next = new QPushButton(this);
            m_next->setObjectName(QStringLiteral("designNextButton"));
            m_next->setCursor(Qt::PointingHandCursor);
            m_next->setFixedHeight(kNextHeight);
            QPointer<QRCreatorScreen> owner(&creator);
            QObject::connect(m_next, &QPushButton::clicked, this, [owner] {
                if (owner)
                    owner->setState([](QRCreatorState& s) { s.step = 2; });
            });
        }
        // Connected with this as the context, so refreshing stops when the step widget is
        // destroyed. refresh also checks the creator through QPointer.
        QObject::connect(&creator, &QRCreatorScreen::stateChanged, this, [this] { refresh(); });
        applyTheme();
        // Run once now, so the first frame already reflects the state.
        refresh();
    }

    QRDesignerWidget* panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The floating button has no layout, so each resize must place it again.
        placeNext();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange
            || event->type() == QEvent::LayoutDirectionChange)
            applyTheme();
    }

private:
    void refresh()
    {
        if (!m_creator)
            return;
        const QRCreatorState& s = m_creator->state();
        m_panel->setInputs(m_creator->designerInputs());
        if (m_next) {
            const bool show = !s.bgBytes.has_value();
            m_next->setVisible(show);
            // The reserve goes on the bottom margin of the scroll content, so the end of the panel
            // can be scrolled above the floating button.
            if (QWidget* content = m_panel->scrollArea()->widget(); content && content->layout()) {
                QMargins m = content->layout()->contentsMargins();
                const int bottom = show ? m_baseBottom + kNextReserve : m_baseBottom;
                // m_baseBottom is -1 until the first pass, which records the layout's own bottom
                // margin. Later passes start from that base, so the reserve is never added twice.
                // Example: a base of 24 gives 104 while Next shows, and 24 again once a background
                // exists.
                if (m_baseBottom < 0) {
                    m_baseBottom = m.bottom();
                    m.setBottom(show ? m_baseBottom + kNextReserve : m_baseBottom);
                } else {
                    m.setBottom(bottom);
                }
                content->layout()->setContentsMargins(m);
            }
            placeNext();
        }
        if (m_editBar) {
            // Both edit buttons are disabled, and the spinner is shown, while the creator is
            // rendering.
            m_cancel->setEnabled(!s.isRendering);
            m_save->setEnabled(!s.isRendering);
            m_spinner->setVisible(s.isRendering);
            applyEditIcons();
        }
    }

    void placeNext()
    {
        if (!m_next)
            return;
        const int margin = 16;
        // The button spans the full width less 16 on each side and sits 16 above the bottom. A 400
        // by 800 step gives x 16, y 732, width 368 and height 52.
        m_next->setGeometry(margin, height() - kNextHeight - margin, width() - 2 * margin, kNextHeight);
        // raise keeps the button above the panel, its sibling, which it overlaps.
        m_next->raise();
    }

    void applyEditIcons()
    {
        const ColorScheme& c = ScreenContext::theme(this).colorScheme;
        const bool busy = m_creator && m_creator->state().isRendering;
        // While busy, the icon is removed so that the spinner alone occupies its place.
        m_save->setIcon(busy ? QIcon() : MaterialIcon::icon(kSaveGlyph, c.onPrimary, 18));
        if (busy) {
            const QSize side(16, 16);
            // The spinner is centred vertically, 16 from the left edge: a 50-pixel button gives y
            // = (50 - 16) / 2 = 17.
            m_spinner->setGeometry(QRect(QPoint(16, (m_save->height() - side.height()) / 2), side));
        }
    }

    void applyTheme()
    {
        // Runs at construction and on language, palette and direction changes. Each button is
        // styled only if it was created.
        const ThemeData& theme = ScreenContext::theme(this);
        const ColorScheme& c = theme.colorScheme;
        const QColor fill = ControlStyle::filledButtonFill(theme);
        if (m_next) {
            m_next->setText(AppLocalizations::translate(QStringLiteral("next")));
            m_next->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                                 " border-radius: 14px; font-weight: 700; font-size: 15px; }")
                                      .arg(ControlStyle::cssColor(fill), ControlStyle::cssColor(c.onPrimary)));
        }
        if (m_editBar) {
            m_editBar->setStyleSheet(QStringLiteral("#editBar { border-top: 1px solid %1; }")
                                         .arg(ControlStyle::cssColor(atOpacity(c.outline, 0.2))));
            m_cancel->setText(AppLocalizations::translate(QStringLiteral("cancelEdit")));
            m_cancel->setIcon(MaterialIcon::icon(MaterialIcon::close, c.primary, 18));
            m_cancel->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                               " border-radius: 12px; font-weight: 600; padding: 0 12px; }"
                               "QPushButton:disabled { color: %2; border-color: %2; }")
                    .arg(ControlStyle::cssColor(c.primary), ControlStyle::cssColor(atOpacity(c.onSurface, 0.38))));
            m_save->setText(AppLocalizations::translate(QStringLiteral("saveEdit")));
            m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                                 " border-radius: 12px; font-weight: 700; padding: 0 12px; }"
                                                 "QPushButton:disabled { background: %3; }")
                                      .arg(ControlStyle::cssColor(fill), ControlStyle::cssColor(c.onPrimary),
                                           ControlStyle::cssColor(atOpacity(fill, 0.6))));
            // The Save icon depends on the busy state as well as on the theme, so it is set
            // through applyEditIcons.
            applyEditIcons();
        }
    }

    // Null once the creator is gone, in which case refresh does nothing.
    QPointer<QRCreatorScreen> m_creator;
    QRDesignerWidget* m_panel = nullptr;
    // Set only outside the editor. The edit bar members are set only inside it, and the rest stay
    // null.
    QPushButton* m_next = nullptr;
    QWidget* m_editBar = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    BusySpinner* m_spinner = nullptr;
    // The bottom margin of the panel's scroll content before any reserve is added; -1 means it has
    // not been read yet.
    int m_baseBottom = -1;
};

} // namespace

namespace QRCreatorSteps {

// The step is parented to the creator's step host through its constructor.
QWidget* buildDesignStep(QRCreatorScreen& creator) { return new CreatorDesignStep(creator); }

} // namespace QRCreatorSteps
