/*
 * Builds the templates section's dialogs on DesignDialogFrame and awaits showDesignDialog for
 * each. Every dialog answers through frame->finish with a value whose type the function then
 * checks, so a dismissal or an unexpected value becomes an empty answer. The tile grids take their
 * column count from the caller window's width and cap their scroll height by its height.
 * TplKindTile and TplSourceTile paint their own rounded tiles and report a click through finish,
 * with the tile's kind or its index. TplDialogTexts keeps the test-result dialog's texts in the
 * current language while the dialog is open.
 */
#include "screens/console/admin_templates_dialogs.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <vector>

#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "models/lang_text.h"
#include "screens/console/admin_templates_style.h"
#include "screens/console/ready_template_admin.h"
#include "services/templates/template_randomizer.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/qr_template_preview.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/design_dialog_frame.h"
#include "widgets/settings/colored_background_option.h"

using AdminTemplatesStyle::text;
using ControlStyle::cssColor;

namespace AdminTemplatesDialogs {

namespace {

// Puts a dialog's texts in the current language again whenever it changes
// while the dialog is open.
class TplDialogTexts : public QObject {
public:
    // Parented to the dialog, so it is deleted along with it, and it filters the dialog's own
    // events to catch language changes.
    explicit TplDialogTexts(QWidget* dialog)
        : QObject(dialog)
    {
        dialog->installEventFilter(this);
    }
    // The prefix is stored apart from the key, so a bullet such as "• " stays in front of a tip
    // when the tip is translated again.
    void add(QLabel* label, QString prefix, const char* key)
    {
        m_apply.push_back([label, prefix = std::move(prefix), key] { label->setText(prefix + text(key)); });
    }
    void add(QAbstractButton* button, const char* key)
    {
        m_apply.push_back([button, key] { button->setText(text(key)); });
    }

protected:
    // Reapplies every registered text in the order it was added, then hands the event on
    // unchanged, so the dialog still gets its own LanguageChange handling.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            for (const std::function<void()>& apply : m_apply)
                apply();
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<std::function<void()>> m_apply;
};

// The width of the context's top-level window, or 800 when there is no context or no window;
// callers subtract their margins from it.
int tplWindowWidth(QWidget* context)
{
    QWidget* w = context ? context->window() : nullptr;
    return w ? w->width() : 800;
}

// The same for the height, falling back to 600.
int tplWindowHeight(QWidget* context)
{
    QWidget* w = context ? context->window() : nullptr;
    return w ? w->height() : 600;
}

// A tile of the kind dialog: the kind's glyph in its accent colour above its
// title, on a light tint of that colour.
class TplKindTile : public QAbstractButton {
public:
    // The tile is 84 high and 72 to 108 wide; pickKind sizes its column count for the 108-pixel
    // maximum.
    TplKindTile(IconGlyph glyph, QColor accent, QString title, QColor ink, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(std::move(glyph))
        , m_accent(std::move(accent))
        , m_ink(std::move(ink))
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(84);
        setMinimumWidth(72);
        setMaximumWidth(108);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(108, 84); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        QColor tint = m_accent;
        // Alpha 56 under the pointer or with keyboard focus and 30 otherwise, so the tint also
        // shows which tile has focus; enterEvent and leaveEvent repaint when the hover state
        // changes.
        tint.setAlpha(underMouse() || hasFocus() ? 56 : 30);
        p.fillPath(path, tint);
        QColor edge = m_accent;
        edge.setAlpha(90);
        p.setPen(QPen(edge, 1));
        p.drawPath(path);
        // The glyph is centred in a band from 8 to 38 px down; the title starts at 40, just below
        // it.
        MaterialIcon::paint(p, QRectF(0, 8, width(), 30), m_glyph, m_accent, 26);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(m_ink);
        // Inset 4 px on each side; its 40 px of height holds the two 11-pixel lines this method
        // allows.
        const QRectF textRect(4, 40, width() - 8, 40);
        const QFontMetrics fm(f);
        // At most two lines; the second ends in an ellipsis when it still overflows.
        QString t = text();
        QStringList lines;
        QString line;
        // A greedy wrap: each word joins the current line while the result fits. A word that
        // starts a line is taken even when it is wider than the box on its own, and the elision
        // below shortens it.
        for (const QString& word : t.split(QLatin1Char(' '))) {
            const QString next = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(next) <= textRect.width() || line.isEmpty()) {
                line = next;
            } else {
                lines << line;
                line = word;
            }
        }
        if (!line.isEmpty())
            lines << line;
        // From the second line on, all lines are joined back into the second one. For example,
        // four wrapped lines become line one plus "line2 line3 line4", which is then elided to the
        // box width.
        if (lines.size() > 2) {
            lines[1] = lines.mid(1).join(QLatin1Char(' '));
            lines = lines.mid(0, 2);
        }
        for (QString& l : lines)
            l = fm.elidedText(l, Qt::ElideRight, int(textRect.width()));
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
    }
    // The tint depends on underMouse(), so both hover transitions schedule a repaint.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    IconGlyph m_glyph;
    QColor m_accent;
    QColor m_ink;
};

// A tile of the source picker: the template's preview and its name.
class TplSourceTile : public QAbstractButton {
public:
    // The object name carries the template id, so a tile can be found by the template it shows.
    TplSourceTile(const QRTemplate& t, const ColorScheme& cs, QWidget* parent)
        : QAbstractButton(parent)
        , m_fill(cs.surfaceContainerLow)
        , m_outline(cs.outlineVariant)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("tplSource_") + t.id);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
        auto* preview = new QRTemplatePreview(t.previewImagePath, t.backgroundImagePath, t.styleOptions, 28, 10, this);
        // The preview and the label let clicks pass through to the tile, so a press anywhere on it
        // counts as a click of the button.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(preview, 1);
        const QString name = t.name.trimmed();
        setAccessibleName(name);
        // A blank or whitespace-only name gets no label, and the tile's accessible name is empty.
        if (!name.isEmpty()) {
            auto* label = AdminTemplatesStyle::label(name, cs.onSurface, 12, QFont::DemiBold, this);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setAlignment(Qt::AlignCenter);
            // An ignored horizontal size policy keeps a long name from widening the tile;
            // resizeEvent elides the name to whatever width the tile gets.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            m_label = label;
            m_name = name;
            column->addWidget(label);
        }
    }
    bool hasHeightForWidth() const override { return true; }
    // The height is width divided by 0.82; for example, a tile 140 wide is 170 high.
    int heightForWidth(int w) const override { return int(w / 0.82); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        // The text is elided again from the stored full name on every resize, so a wider tile
        // shows more of a name that was cut before.
        if (m_label)
            m_label->setText(m_label->fontMetrics().elidedText(m_name, Qt::ElideRight, m_label->width()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        // Darkened by 6% under the pointer.
        p.fillPath(path, underMouse() ? m_fill.darker(106) : m_fill);
        p.setPen(QPen(m_outline, 1));
        p.drawPath(path);
    }

private:
    QColor m_fill;
    QColor m_outline;
    QLabel* m_label = nullptr;
    QString m_name;
};

} // namespace

// Passes on the confirm dialog's boolean answer unchanged.
QCoro::Task<bool> confirmDelete(QWidget* context)
{
    QCoro::Task<bool> asking = AppDialogs::showConfirm(context, text("adminTplDeleteConfirm"), QString(),
                                                       text("confirm"), text("cancel"), true);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QRTemplate>> pickSource(QWidget* context, QList<QRTemplate> templates)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    // For example, a window 1280 wide gives a 640-wide frame and 592 px inside it, so 4 columns.
    // Each tile is then (592 - 3 × 10) / 4 = 140 wide and 170 high. An inner width from 380 to 559
    // gives 3 columns, and anything narrower gives 2.
    const int width = std::min(640, tplWindowWidth(context) - 32);
    auto* frame = new DesignDialogFrame(context, width);
    frame->setObjectName(QStringLiteral("tplSourcePicker"));
    frame->setHeader(0, cs.primary, text("adminTplPickSource"));
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget();
    body->setAutoFillBackground(false);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const int inner = width - 48;
    const int columns = inner >= 560 ? 4 : inner >= 380 ? 3 : 2;
    const int tileWidth = (inner - (columns - 1) * 10) / columns;
    for (int i = 0; i < int(templates.size()); ++i) {
        auto* tile = new TplSourceTile(templates.at(i), cs, body);
        tile->setFixedSize(tileWidth, int(tileWidth / 0.82));
        // The tile finishes the dialog with its index in templates, which is range-checked again
        // once the dialog answers.
        QObject::connect(tile, &QAbstractButton::clicked, frame, [frame, i] { frame->finish(i); });
        grid->addWidget(tile, i / columns, i % columns);
    }
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Rounds up: 9 templates in 4 columns take 3 rows and want 3 × (170 + 10) = 540 px. In a
    // window 800 high, the cap is 800 × 0.75 − 90 = 510, so the grid scrolls.
    const int rows = (int(templates.size()) + columns - 1) / columns;
    const int wanted = rows * (int(tileWidth / 0.82) + 10);
    scroll->setFixedHeight(std::min(wanted, int(tplWindowHeight(context) * 0.75) - 90));
    frame->content()->addWidget(scroll);
    QCoro::Task<QVariant> showing = showDesignDialog(context, frame);
    const QVariant result = co_await std::move(showing);
    bool ok = false;
    const int index = result.toInt(&ok);
    // Only an integer answer inside the list picks a template; a closed dialog or any other value
    // gives nullopt.
    if (!result.isValid() || !ok || index < 0 || index >= int(templates.size()))
        co_return std::nullopt;
    co_return templates.at(index);
}

QCoro::Task<std::optional<QString>> askPublishName(QWidget* context, QRTemplate source)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    auto* frame = new DesignDialogFrame(context, std::min(440, tplWindowWidth(context) - 32));
    frame->setObjectName(QStringLiteral("tplPublishDialog"));
    frame->setHeader(0, cs.primary, text("adminTplPublishNew"));
    UnifiedQRTextField::Options options;
    options.label = text("adminTplNameOptional");
    options.hint = text("adminTplName");
    options.icon = MaterialIcon::textFields;
    options.autofocus = true;
    auto* field = new UnifiedQRTextField(options, frame);
    field->setObjectName(QStringLiteral("tplPublishName"));
    // The field starts with the source name resolved for Arabic.
    field->setText(LangText::resolve(source.name, QStringLiteral("ar")));
    frame->content()->addWidget(field);
    auto* note =
        AdminTemplatesStyle::label(text("adminTplNoPicturesNote"), cs.onSurfaceVariant, 12, QFont::Normal, frame);
    note->setObjectName(QStringLiteral("tplNoPicturesNote"));
    note->setWordWrap(true);
    frame->content()->addWidget(note);
    frame->addTextButton(QStringLiteral("tplPublishCancel"), text("cancel"), cs.primary);
    QPushButton* save =
        frame->addRaisedButton(QStringLiteral("tplPublishSave"), text("save"), cs.primary, cs.onPrimary);
    QString typed;
    // Save copies the field's text before finishing with true. The textChanged link and the
    // assignment below keep typed current too, so an untouched prefill is also returned.
    QObject::connect(save, &QPushButton::clicked, frame, [frame, field, &typed] {
        typed = field->text();
        frame->finish(true);
    });
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, frame, [&typed](const QString& t) { typed = t; });
    typed = field->text();
    QCoro::Task<QVariant> showing = showDesignDialog(context, frame);
    const QVariant result = co_await std::move(showing);
    // Only a boolean true answer returns the text, which is not trimmed here.
    if (result.typeId() != QMetaType::Bool || !result.toBool())
        co_return std::nullopt;
    co_return typed;
}

QCoro::Task<std::optional<KindChoice>> pickKind(QWidget* context)
{
    const ThemeData& theme = ScreenContext::theme(context);
    const ColorScheme& cs = theme.colorScheme;
    // The grid is the window width minus 56, kept within 260 to 780. A 1280-wide window gives 780
    // and a frame of 828 px.
    const int gridWidth = std::clamp(tplWindowWidth(context) - 56, 260, 780);
    auto* frame = new DesignDialogFrame(context, std::min(gridWidth + 48, tplWindowWidth(context) - 16));
    frame->setObjectName(QStringLiteral("tplKindDialog"));
    frame->setHeader(MaterialIcon::casino, cs.primary, text("adminTplPickKind"));

    auto* switchRow = new QHBoxLayout();
    auto* switchLabel =
        AdminTemplatesStyle::label(text("transparentBackground"), cs.onSurface, 14, QFont::Normal, frame);
    switchLabel->setWordWrap(true);
    auto* transparent = new ToggleSwitch(frame);
    transparent->setObjectName(QStringLiteral("tplTransparent"));
    transparent->setCheckable(true);
    transparent->setChecked(false);
    transparent->setAccessibleName(text("transparentBackground"));
    switchRow->addWidget(switchLabel, 1);
    switchRow->addWidget(transparent);
    frame->content()->addLayout(switchRow);

    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget();
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // Each column takes a tile of at most 108 plus 8 of spacing, and the extra 8 covers the last
    // column, which has no spacing after it: 780 gives 788 / 116 = 6 columns. The result is never
    // below 2.
    const int columns = std::max(2, (gridWidth + 8) / (108 + 8));
    const QList<ReadyTemplateAdmin::KindTile>& tiles = ReadyTemplateAdmin::kindTiles();
    for (int i = 0; i < int(tiles.size()); ++i) {
        const ReadyTemplateAdmin::KindTile& tile = tiles.at(i);
        // The no-kind tile shows the casino glyph in the secondary colour; every other tile takes
        // the randomizer's glyph and colour for its kind.
        const bool noKind = tile.kind == ReadyTemplateAdmin::kNoKindTile;
        const IconGlyph glyph =
            noKind ? MaterialIcon::glyph(MaterialIcon::casino) : TemplateRandomizer::iconFor(tile.kind);
        const QColor accent = noKind ? cs.secondary : QColor::fromRgba(TemplateRandomizer::colorFor(tile.kind));
        QString title = text(tile.titleKey.toLatin1().constData());
        // When the title key has no translation, a kind tile shows the raw kind string instead.
        if (title.isEmpty() || title == tile.titleKey)
            title = noKind ? title : tile.kind;
        auto* button = new TplKindTile(glyph, accent, title, cs.onSurface, body);
        button->setObjectName(QStringLiteral("kindTile_") + tile.kind);
        // The tile finishes the dialog with its kind string, so a picked tile is the only QString
        // answer.
        QObject::connect(button, &QAbstractButton::clicked, frame, [frame, kind = tile.kind] { frame->finish(kind); });
        grid->addWidget(button, i / columns, i % columns);
    }
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    // 92 is a tile's 84 px plus 8 of spacing per row; the height is capped at the window height
    // minus 200.
    scroll->setFixedHeight(std::min(rows * 92, tplWindowHeight(context) - 200));
    frame->content()->addWidget(scroll);

    QCoro::Task<QVariant> showing = showDesignDialog(context, frame);
    bool transparentOn = false;
    // transparentOn follows the switch while the dialog is open and is read once it answers.
    QObject::connect(transparent, &QAbstractButton::toggled, frame, [&transparentOn](bool on) { transparentOn = on; });
    const QVariant result = co_await std::move(showing);
    // Any answer other than a string, such as a dismissal, means no choice was made.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return KindChoice{result.toString(), transparentOn};
}

QCoro::Task<PreviewChoice> randomPreview(QWidget* context, QByteArray png, std::function<void()> onShown)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    auto* frame = new DesignDialogFrame(context, std::min(360, tplWindowWidth(context) - 32));
    frame->setObjectName(QStringLiteral("tplRandomPreview"));
    frame->setHeader(0, cs.primary, text("adminTplRandomizePreview"));
    auto* image = new QLabel(frame);
    image->setObjectName(QStringLiteral("tplRandomImage"));
    image->setAlignment(Qt::AlignCenter);
    image->setFixedSize(200, 200);
    QPixmap pm;
    pm.loadFromData(png);
    // The image is scaled to 200 device pixels and given the screen's pixel ratio, so it fills 200
    // logical pixels sharply. Bytes that do not decode leave the label empty.
    const qreal dpr = frame->devicePixelRatioF();
    if (!pm.isNull()) {
        pm = pm.scaled(QSize(200, 200) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pm.setDevicePixelRatio(dpr);
        image->setPixmap(pm);
    }
    frame->content()->addWidget(image, 0, Qt::AlignHCenter);
    const QColor green = QColor::fromRgb(0xFF388E3Cu);
    auto* verifiedRow = new QHBoxLayout();
    verifiedRow->addStretch(1);
    auto* verifiedIcon = new QLabel(frame);
    verifiedIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::verified, green, 18, dpr));
    verifiedRow->addWidget(verifiedIcon);
    auto* verifiedText =
        AdminTemplatesStyle::label(text("adminTplVerifiedReadable"), green, 13, QFont::DemiBold, frame);
    verifiedRow->addWidget(verifiedText);
    verifiedRow->addStretch(1);
    frame->content()->addLayout(verifiedRow);
    auto* save = AdminTemplatesStyle::filledButton(text("save"), 0, cs, frame);
    save->setObjectName(QStringLiteral("tplRandomSave"));
    auto* again = AdminTemplatesStyle::outlinedButton(text("adminTplRegenerate"), 0, cs, frame);
    again->setObjectName(QStringLiteral("tplRandomRegenerate"));
    auto* cancel = AdminTemplatesStyle::textButton(text("cancel"), cs, frame);
    cancel->setObjectName(QStringLiteral("tplRandomCancel"));
    // Each button finishes the dialog with its enum value cast to int, and that int is cast back
    // below.
    QObject::connect(save, &QPushButton::clicked, frame, [frame] { frame->finish(int(PreviewChoice::save)); });
    QObject::connect(again, &QPushButton::clicked, frame, [frame] { frame->finish(int(PreviewChoice::regenerate)); });
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { frame->finish(int(PreviewChoice::none)); });
    frame->content()->addSpacing(6);
    frame->content()->addWidget(save);
    frame->content()->addWidget(again);
    frame->content()->addWidget(cancel);
    QCoro::Task<QVariant> showing = showDesignDialog(context, frame);
    // Runs after showDesignDialog has been called and before its answer is awaited.
    if (onShown)
        onShown();
    const QVariant result = co_await std::move(showing);
    // A non-integer answer, such as a dismissal, counts as none.
    if (result.typeId() != QMetaType::Int)
        co_return PreviewChoice::none;
    co_return PreviewChoice(result.toInt());
}

QCoro::Task<> showTestResult(QWidget* context, TemplateDesignTestResult result)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    const QColor green = QColor::fromRgb(0xFF4CAF50u);
    const QColor red = QColor::fromRgb(0xFFF44336u);
    const bool readable = result.isReadable;
    auto* frame = new DesignDialogFrame(context, std::min(420, tplWindowWidth(context) - 32));
    frame->setObjectName(QStringLiteral("tplTestResult"));
    auto* texts = new TplDialogTexts(frame);
    // The header's icon and colour follow the verdict: a green check or a red cancel.
    frame->setHeader(readable ? MaterialIcon::checkCircle : MaterialIcon::cancel, readable ? green : red,
                     text("testResult"), false);
    // The header title is registered for retranslation only when the frame's header holds a label
    // named "dialogTitle".
    if (auto* title = frame->headerWidget()->findChild<QLabel*>(QStringLiteral("dialogTitle")))
        texts->add(title, QString(), "testResult");
    const char* verdictKey = readable ? "templateReadable" : "templateNotReadable";
    auto* verdict = AdminTemplatesStyle::label(text(verdictKey), readable ? green : red, 15, QFont::DemiBold, frame);
    verdict->setObjectName(QStringLiteral("tplTestVerdict"));
    texts->add(verdict, QString(), verdictKey);
    frame->content()->addWidget(verdict);
    // The tips show whenever the design is unreadable or nothing was decoded; the decoded text
    // shows only when both hold, so the dialog shows exactly one of the two.
    if (!readable || !result.decoded) {
        QLabel* heading = AdminTemplatesStyle::label(text("readabilityTips"), cs.onSurface, 13, QFont::DemiBold, frame);
        texts->add(heading, QString(), "readabilityTips");
        frame->content()->addWidget(heading);
        for (const char* tip :
             {"increaseContrast", "increaseModuleSize", "increaseBodyFill", "reduceCenterIcon", "avoidSimilarColors"}) {
            QLabel* line = AdminTemplatesStyle::label(QStringLiteral("• ") + text(tip), cs.onSurfaceVariant, 13,
                                                      QFont::Normal, frame);
            texts->add(line, QStringLiteral("• "), tip);
            frame->content()->addWidget(line);
        }
    }
    if (readable && result.decoded) {
        auto* decoded = AdminTemplatesStyle::label(ReadyTemplateAdmin::decodedPreview(*result.decoded), cs.onSurface,
                                                   13, QFont::Normal, frame);
        decoded->setObjectName(QStringLiteral("tplTestDecoded"));
        decoded->setWordWrap(true);
        // The decoded text sits on the verdict green at alpha 36, a light tint of it.
        decoded->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 10px; }")
                .arg(cssColor(cs.onSurface), cssColor(QColor(green.red(), green.green(), green.blue(), 36))));
        frame->content()->addWidget(decoded);
    }
    QPushButton* ok = frame->addRaisedButton(QStringLiteral("tplTestOk"), text("ok"), cs.primary, cs.onPrimary);
    texts->add(ok, "ok");
    // OK finishes the dialog without a value, and the answer is ignored.
    QObject::connect(ok, &QPushButton::clicked, frame, [frame] { frame->finish(); });
    QCoro::Task<QVariant> showing = showDesignDialog(context, frame);
    co_await std::move(showing);
}

} // namespace AdminTemplatesDialogs
