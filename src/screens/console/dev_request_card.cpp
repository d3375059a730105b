/*
 * Builds a bordered card for one purchase request. The card's colour follows its status, and it
 * shows the requester's name and code, the amounts requested, an optional price, notes and contact
 * details, and the time of the request. Only a request whose status is exactly "pending" gets
 * reject and fulfill buttons. Each button passes the card's own copy of the request to the
 * callback given to the constructor.
 */
#include "screens/console/dev_request_card.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/start_aligned.h"

namespace {

// This green marks fulfilled requests and the price figure.
const QColor kRequestGreen(0x43, 0xA0, 0x47);
// Orange marks every status other than fulfilled or rejected.
const QColor kRequestOrange(0xFB, 0x8C, 0x00);

// The value label's object name is the figure's name with "Value" appended. devRequestContact
// relies on that name to find the label again.
QWidget* devRequestFigure(char32_t icon, const QString& text, const QColor& color, const QString& name, QWidget* parent)
{
    auto* figure = new QWidget(parent);
    figure->setObjectName(name);
    auto* row = new QHBoxLayout(figure);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* glyph = new QLabel(figure);
    glyph->setPixmap(MaterialIcon::pixmap(icon, color, 16));
    auto* label = new QLabel(text, figure);
    label->setObjectName(name + QStringLiteral("Value"));
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ControlStyle::cssColor(color)));
    row->addWidget(glyph);
    row->addWidget(label);
    return figure;
}

// One way to call the requester back: a figure whose value is selectable and
// sits at the start side of the card whatever the value's script.
QWidget* devRequestContact(char32_t icon, const QString& labelKey, const QString& value, const QString& name,
                           const QColor& color, QWidget* parent)
{
    QWidget* line = devRequestFigure(icon, value, color, name, parent);
    line->setToolTip(loc(labelKey));
    // The lookup depends on the naming rule in devRequestFigure; a different rule there would
    // leave text null here.
    auto* text = line->findChild<QLabel*>(name + QStringLiteral("Value"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAccessibleName(loc(labelKey));
    alignLabelToStart(text);
    // Giving the value the stretch lets it take the rest of the row, so start alignment has room
    // to apply.
    static_cast<QHBoxLayout*>(line->layout())->setStretchFactor(text, 1);
    return line;
}

} // namespace

QString DevRequestCard::localizedStatusKey(const QString& status)
{
    if (status == QLatin1String("fulfilled"))
        return QStringLiteral("statusFulfilled");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("statusRejected");
    // Any status that is not recognised shows as pending, but such a request gets no action
    // buttons, because those require exactly "pending".
    return QStringLiteral("statusPending");
}

QString DevRequestCard::timeText(const QDateTime& requestedAt)
{
    // The month named in the program's language, at the viewer's local time.
    return AppLocalizations::textLocale().toString(requestedAt.toLocalTime(), QStringLiteral("MMM d, HH:mm"));
}

QString DevRequestCard::priceText(double usd)
{
    // The price is rounded to whole dollars, with halves rounded away from zero: 12.5 shows "$13"
    // and 12.49 shows "$12".
    return QStringLiteral("$") + QString::number(qint64(std::llround(usd)));
}

DevRequestCard::DevRequestCard(PurchaseRequestModel request, Action fulfill, Action reject, QWidget* parent)
    : QFrame(parent)
    , m_request(std::move(request))
{
    // The request id in the object name makes each card distinct among its siblings.
    setObjectName(QStringLiteral("devRequestCard_") + m_request.id);
    setAttribute(Qt::WA_StyledBackground);
    const ThemeData& theme = ScreenContext::theme(this);
    const QColor statusColor = m_request.status == QLatin1String("fulfilled")
        ? kRequestGreen
        : (m_request.status == QLatin1String("rejected") ? theme.colorScheme.error : kRequestOrange);
    QColor border = statusColor;
    // The border uses the status colour at 35% opacity, and the status chip below uses it at 14%.
    border.setAlphaF(0.35f);
    setStyleSheet(QStringLiteral("DevRequestCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                                 " QLabel { background: transparent; color: %3; }")
                      .arg(ControlStyle::cssColor(theme.cardColor), ControlStyle::cssColor(border),
                           ControlStyle::cssColor(theme.textColor)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* top = new QHBoxLayout();
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    // A name that is present but empty counts as no name, and the code is shown in its place.
    const bool named = m_request.accountName && !m_request.accountName->isEmpty();
    auto* name = new QLabel(named ? *m_request.accountName : m_request.accountCode, this);
    name->setObjectName(QStringLiteral("devRequestName"));
    name->setFont(ScreenContext::font(font(), 15, 700));
    // An account without a name is titled by its code, in the code face.
    if (!named)
        CodeText::apply(name);
    alignLabelToStart(name);
    names->addWidget(name);
    // The code always has its own selectable line, even when it also serves as the title.
    auto* code = new QLabel(m_request.accountCode, this);
    code->setObjectName(QStringLiteral("devRequestCode"));
    QFont mono = CodeText::font(code->font());
    mono.setPixelSize(12);
    code->setFont(mono);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    alignLabelToStart(code);
    names->addWidget(code);
    top->addLayout(names, 1);
    auto* status = new QLabel(loc(localizedStatusKey(m_request.status)), this);
    status->setObjectName(QStringLiteral("devRequestStatus"));
    QColor statusFill = statusColor;
    statusFill.setAlphaF(0.14f);
    status->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px;"
                                         " font-size: 11px; font-weight: 700; }")
                              .arg(ControlStyle::cssColor(statusColor), ControlStyle::cssColor(statusFill)));
    top->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* figures = new QWidget(this);
    figures->setObjectName(QStringLiteral("devRequestFigures"));
    auto* figuresRow = new QHBoxLayout(figures);
    figuresRow->setContentsMargins(0, 0, 0, 0);
    figuresRow->setSpacing(14);
    // Zero or negative amounts leave out their figure; no placeholder is shown.
    if (m_request.qrAmount > 0)
        figuresRow->addWidget(devRequestFigure(MaterialIcon::qrCode,
                                               QString::number(m_request.qrAmount) + QStringLiteral(" QR"),
                                               QColor(0x1E, 0x88, 0xE5), QStringLiteral("devRequestQr"), figures));
    if (m_request.scanAmount > 0)
        figuresRow->addWidget(devRequestFigure(MaterialIcon::qrCodeScanner, QString::number(m_request.scanAmount),
                                               QColor(0x00, 0x89, 0x7B), QStringLiteral("devRequestScan"), figures));
    // The price figure appears only when a price was given.
    if (m_request.purchaseAmountUsd)
        figuresRow->addWidget(devRequestFigure(MaterialIcon::attachMoney, priceText(*m_request.purchaseAmountUsd),
                                               kRequestGreen, QStringLiteral("devRequestPrice"), figures));
    // The stretch keeps the figures packed at the start side of the row.
    figuresRow->addStretch(1);
    column->addWidget(figures);

    if (m_request.notes && !m_request.notes->isEmpty()) {
        auto* notes = new QLabel(*m_request.notes, this);
        notes->setObjectName(QStringLiteral("devRequestNotes"));
        notes->setWordWrap(true);
        column->addWidget(notes);
    }
    // Who to call back, as the requester gave it.
    if (m_request.contactPhone && !m_request.contactPhone->isEmpty())
        column->addWidget(devRequestContact(MaterialIcon::phone, QStringLiteral("devContactPhone"),
                                            *m_request.contactPhone, QStringLiteral("devRequestPhone"), theme.textColor,
                                            this));
    if (m_request.contactEmail && !m_request.contactEmail->isEmpty())
        column->addWidget(devRequestContact(MaterialIcon::email, QStringLiteral("devContactEmail"),
                                            *m_request.contactEmail, QStringLiteral("devRequestEmail"), theme.textColor,
                                            this));
    QColor faint = theme.textColor;
    faint.setAlphaF(0.6f);
    // The time is converted to local time by timeText.
    auto* time = new QLabel(timeText(m_request.requestedAt), this);
    time->setObjectName(QStringLiteral("devRequestTime"));
    time->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(ControlStyle::cssColor(faint)));
    column->addWidget(time);

    if (m_request.status == QLatin1String("pending")) {
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        auto* rejectButton = new QPushButton(loc("rejectRequest"), this);
        rejectButton->setObjectName(QStringLiteral("devRequestReject"));
        rejectButton->setCursor(Qt::PointingHandCursor);
        rejectButton->setMinimumHeight(38);
        rejectButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 10px;"
                                                   " background: transparent; font-weight: 600; }")
                                        .arg(ControlStyle::cssColor(theme.colorScheme.error)));
        auto* fulfillButton = new QPushButton(loc("fulfillRequest"), this);
        fulfillButton->setObjectName(QStringLiteral("devRequestFulfill"));
        fulfillButton->setCursor(Qt::PointingHandCursor);
        fulfillButton->setMinimumHeight(38);
        fulfillButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                                    " border-radius: 10px; font-weight: 600; }")
                                         .arg(ControlStyle::cssColor(theme.colorScheme.onPrimary),
                                              ControlStyle::cssColor(ControlStyle::filledButtonFill(theme))));
        // The callbacks are captured by value, and an empty one makes the button do nothing.
        connect(rejectButton, &QPushButton::clicked, this, [this, reject] {
            if (reject)
                reject(m_request);
        });
        connect(fulfillButton, &QPushButton::clicked, this, [this, fulfill] {
            if (fulfill)
                fulfill(m_request);
        });
        // The two buttons share the row equally, with reject first.
        buttons->addWidget(rejectButton, 1);
        buttons->addWidget(fulfillButton, 1);
        column->addLayout(buttons);
    }
}
