/*
 * A multi-select account picker: a header button opens and closes a fading panel that holds a
 * select-all button and a scrollable list with one check-box row per account, in the given order.
 * The selection is a list of account codes kept in m_selected. toggle and toggleAll change it,
 * refresh shows it in the header text, the all button's text and each row's check state, and
 * selectionChanged reports the new list. m_boxes and m_accounts share indices, and refresh relies
 * on that. restyle rebuilds the style sheets from the window's theme and runs again, with refresh,
 * on each show.
 */
#include "screens/console/dev_account_dropdown.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

namespace {

// One account of the list: its check box, painted in the theme's colours
// (under the panel's style sheet the style would draw an empty box without
// its frame), then "name  (code)", both from the reading start, the code in
// the code face. The name and code keep their own direction in a
// right-to-left layout; a name too long for the row is cut, never the code.
class DevPickRow : public QCheckBox {
public:
    // kBox is the box's side, kGap the space between box and text, and kPad the margin at each end
    // of the row; sizeHint, minimumSizeHint and paintEvent all build on these three.
    static constexpr int kBox = 18;
    static constexpr int kGap = 10;
    static constexpr int kPad = 6;

    // The base check box gets the full "name  (code)" text, although paintEvent draws the row
    // itself.
    DevPickRow(const QString& name, const QString& code, QWidget* parent)
        : QCheckBox(name + codePart(code), parent)
        , m_name(name)
        , m_code(code)
    {
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The name and two spaces are measured in the row font and the bracketed code in the code
        // face; mid(2) drops codePart's two leading spaces, which are already counted with the
        // name.
        const int textWidth = metrics.horizontalAdvance(m_name + QStringLiteral("  "))
            + QFontMetrics(CodeText::font(font())).horizontalAdvance(codePart(m_code).mid(2));
        // The width is the text plus 40 px (6 + 18 + 10 + 6). The height is at least 32, or the
        // line height plus 10 when that is larger.
        return {kPad + kBox + kGap + textWidth + kPad, std::max(32, metrics.height() + 10)};
    }
    // The minimum keeps only the padding, box and gap, so the row can narrow to 40 px; paintEvent
    // then cuts the name.
    QSize minimumSizeHint() const override { return {kPad + kBox + kGap + kPad, sizeHint().height()}; }

protected:
    // A click anywhere on the row toggles it, not only a click on the box.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override
    {
        const ThemeData& theme = ScreenContext::theme(this);
        const ColorScheme& cs = theme.colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The hover wash depends on WA_Hover, set in the constructor, for repaints on enter and
        // leave.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(atOpacity(theme.textColor, 0.06));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // In a right-to-left layout the box sits kPad from the right edge; a 200 px row puts it at
        // x 176.
        const double boxStart = rtl ? width() - kPad - kBox : kPad;
        const QRectF box(boxStart, (height() - kBox) / 2.0, kBox, kBox);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(cs.primary);
            p.drawRoundedRect(box, 3, 3);
            QPen tick(cs.onPrimary, 2);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            const QPointF a = box.topLeft();
            // The tick's three points are offsets inside the 18 px box, measured from its top-left
            // corner.
            p.drawPolyline(QPolygonF{a + QPointF(4, 9.5), a + QPointF(7.5, 13), a + QPointF(14, 5.5)});
        } else {
            p.setPen(QPen(cs.onSurfaceVariant, 2));
            p.setBrush(Qt::NoBrush);
            // The outline is inset by 1 px so the 2 px pen stays within the box's 18 px.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
        const int textStart = kPad + kBox + kGap;
        // The text area leaves out the box's side: in right-to-left it starts at kPad and ends
        // kGap before the box.
        const QRect textArea = rtl ? QRect(kPad, 0, width() - textStart - kPad, height())
                                   : QRect(textStart, 0, width() - textStart - kPad, height());
        // The code and its brackets in the code face; the name gives up its end
        // when the row is too narrow for both.
        const QFont codeFont = CodeText::font(font());
        const QString code = codePart(m_code);
        // The code's width is reserved whole, and the name gets the rest, never less than zero.
        // With a 150 px area and a 60 px code, the name is cut to fit 90 px.
        const int codeWidth = QFontMetrics(codeFont).horizontalAdvance(code.mid(2))
            + fontMetrics().horizontalAdvance(QStringLiteral("  "));
        const QString name =
            fontMetrics().elidedText(m_name, Qt::ElideRight, std::max(0, textArea.width() - codeWidth));
        const QString shown = name + code;
        QTextLayout layout(shown, font());
        // AlignAbsolute makes the text sit at the side the layout direction gives, while the text
        // direction comes from the string's own characters.
        QTextOption option(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        QTextLayout::FormatRange codeRange;
        // The code-face range starts after the name and the two spaces, so it covers "(code)" and
        // nothing more.
        codeRange.start = int(name.size() + 2);
        codeRange.length = int(code.size() - 2);
        codeRange.format.setFont(codeFont);
        layout.setFormats({codeRange});
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textArea.width());
        layout.endLayout();
        p.setPen(theme.textColor);
        // Clipping keeps a code wider than the area from running over the box.
        p.setClipRect(textArea);
        // The line is centred vertically in the row.
        line.draw(&p, QPointF(textArea.left(), textArea.top() + (textArea.height() - line.height()) / 2.0));
    }

private:
    // codePart gives two spaces, "(", the code and ")"; the width sums and the format range above
    // count on the two leading spaces.
    static QString codePart(const QString& code) { return QStringLiteral("  (") + code + QLatin1Char(')'); }

    QString m_name;
    QString m_code;
};

} // namespace

// The initial codes are kept as given; a code that matches no account stays in the selection.
DevAccountDropdown::DevAccountDropdown(QList<DevAccountModel> accounts, QStringList initial, QWidget* parent)
    : QWidget(parent)
    , m_accounts(std::move(accounts))
    , m_selected(std::move(initial))
{
    setObjectName(QStringLiteral("devAccountDropdown"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // The header's text at the reading start and its arrow at the end, in
    // labels the button holds (a tool button keeps its icon beside its text).
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("devPickerHeader"));
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(44);
    m_header->setCursor(Qt::PointingHandCursor);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(8);
    m_headerText = new QLabel(m_header);
    m_headerText->setObjectName(QStringLiteral("devPickerHeaderText"));
    m_headerArrow = new QLabel(m_header);
    // The labels let mouse events through, so a click on the text or the arrow still reaches the
    // header button.
    for (QLabel* part : {m_headerText, m_headerArrow})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_headerText, 1);
    headerRow->addWidget(m_headerArrow);
    column->addWidget(m_header);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("devPickerPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    // The panel starts hidden and fully transparent; setExpanded shows it and animates this
    // opacity.
    m_fade = new QGraphicsOpacityEffect(m_panel);
    m_fade->setOpacity(0);
    m_panel->setGraphicsEffect(m_fade);
    auto* panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(8, 6, 8, 6);
    panelColumn->setSpacing(2);
    m_all = new QToolButton(m_panel);
    m_all->setObjectName(QStringLiteral("devPickerAll"));
    m_all->setCursor(Qt::PointingHandCursor);
    connect(m_all, &QToolButton::clicked, this, [this] { toggleAll(); });
    panelColumn->addWidget(m_all, 0, Qt::AlignLeading);
    m_divider = new QFrame(m_panel);
    m_divider->setFixedHeight(1);
    panelColumn->addWidget(m_divider);

    auto* scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The list has no parent until setWidget takes it over.
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("devPickerList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    for (const DevAccountModel& account : std::as_const(m_accounts)) {
        auto* box = new DevPickRow(account.name, account.code, list);
        box->setObjectName(QStringLiteral("devPick_") + account.code);
        box->setCursor(Qt::PointingHandCursor);
        const QString code = account.code;
        connect(box, &QCheckBox::clicked, this, [this, code] { toggle(code); });
        rows->addWidget(box);
        m_boxes << box;
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // setWidget makes the list fill itself: an opaque list under the panel's
    // fade is left undrawn on the screen, and the panel shows through anyway.
    list->setAutoFillBackground(false);
    scroll->setMaximumHeight(180);
    // The scroll area is as tall as the list up to 180 px, so a short list does not scroll and a
    // long one stops growing at 180.
    scroll->setMinimumHeight(std::min(180, list->sizeHint().height()));
    panelColumn->addWidget(scroll);
    column->addWidget(m_panel);
    m_panel->hide();
    restyle();
    refresh();
}

void DevAccountDropdown::restyle()
{
    // The sheet is built before it joins the window: the colours are taken
    // again once the picker is shown there, so they follow the window's theme.
    const ThemeData& theme = ScreenContext::theme(this);
    QColor border = theme.textColor;
    border.setAlphaF(0.25f);
    // In the header sheet, %1 is the text colour and %2 is the border at a quarter of its alpha.
    m_header->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %2; border-radius: 10px;"
                                           " background: transparent; }"
                                           " QLabel { color: %1; background: transparent; }")
                                .arg(ControlStyle::cssColor(theme.textColor), ControlStyle::cssColor(border)));
    m_panel->setStyleSheet(QStringLiteral("#devPickerPanel { border: 1px solid %1; border-radius: 10px; }"
                                          " QToolButton { color: %2; background: transparent; }")
                               .arg(ControlStyle::cssColor(border), ControlStyle::cssColor(theme.textColor)));
    m_all->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; border: none; padding: 6px; }")
                             .arg(ControlStyle::cssColor(theme.colorScheme.primary)));
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(ControlStyle::cssColor(border)));
    for (QCheckBox* box : std::as_const(m_boxes))
        box->update(); // painted in the theme's colours
}

void DevAccountDropdown::showEvent(QShowEvent* event)
{
    restyle();
    refresh(); // the arrow's colour
    QWidget::showEvent(event);
}

QString DevAccountDropdown::headerText() const
{
    if (m_selected.isEmpty())
        return loc("selectTargetAccounts");
    // Any non-empty selection shows its count, whether or not its codes match listed accounts.
    return AppLocalizations::countText(QStringLiteral("selected"), m_selected.size());
}

QString DevAccountDropdown::allText() const
{
    // "Deselect all" appears only when the counts match, so an empty account list always reads
    // "Select all".
    return !m_accounts.isEmpty() && m_selected.size() == m_accounts.size() ? loc("deselectAll") : loc("selectAll");
}

void DevAccountDropdown::setExpanded(bool expanded)
{
    // A call that does not change the state returns early, so repeated clicks in one state start
    // no extra animation.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    auto* animation = new QPropertyAnimation(m_fade, "opacity", this);
    animation->setDuration(kFadeMs);
    // The fade starts from the current opacity, so reversing halfway continues from where it
    // stood.
    animation->setStartValue(m_fade->opacity());
    animation->setEndValue(expanded ? 1.0 : 0.0);
    if (expanded) {
        m_panel->show();
        askWindowLayout();
    } else {
        // Hiding waits for the fade to end. The QPointer covers a panel deleted meanwhile, and the
        // m_expanded check skips hiding when the panel was opened again during the fade.
        QPointer<QWidget> panel(m_panel);
        connect(animation, &QPropertyAnimation::finished, this, [this, panel] {
            if (panel && !m_expanded) {
                panel->hide();
                askWindowLayout();
            }
        });
    }
    // DeleteWhenStopped frees the animation once it ends, so each toggle's animation cleans itself
    // up.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    refresh();
}

void DevAccountDropdown::askWindowLayout()
{
    // The sheet holding the picker is placed by its size hint when the window
    // lays out its overlays: a panel that opens or closes asks for that again.
    updateGeometry();
    // The request is posted rather than sent, so the window lays out after the current event is
    // handled.
    if (QWidget* w = window())
        QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
}

void DevAccountDropdown::toggle(const QString& code)
{
    // removeAll drops every copy of the code, so a code given twice in the initial list goes with
    // one click.
    if (m_selected.contains(code))
        m_selected.removeAll(code);
    else
        m_selected.append(code);
    refresh();
    Q_EMIT selectionChanged(m_selected);
}

void DevAccountDropdown::toggleAll()
{
    // This is the same test as allText, so the button always does what its text says.
    if (!m_accounts.isEmpty() && m_selected.size() == m_accounts.size()) {
        m_selected.clear();
    } else {
        m_selected.clear();
        for (const DevAccountModel& a : std::as_const(m_accounts))
            m_selected.append(a.code);
    }
    refresh();
    Q_EMIT selectionChanged(m_selected);
}

void DevAccountDropdown::refresh()
{
    const ThemeData& theme = ScreenContext::theme(this);
    m_headerText->setText(headerText());
    m_header->setAccessibleName(headerText());
    m_headerArrow->setPixmap(
        MaterialIcon::pixmap(m_expanded ? MaterialIcon::expandLess : MaterialIcon::expandMore, theme.textColor, 22));
    m_all->setText(allText());
    // Box i belongs to account i, because the constructor created the boxes in m_accounts order.
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(m_selected.contains(m_accounts[i].code));
}
