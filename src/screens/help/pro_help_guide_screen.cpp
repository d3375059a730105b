/*
 * Builds the help guide of the organisation section on top of HelpGuidePage. The constructor gives
 * the base its page name and then calls rebuild(). buildList fills the vertical layout it receives
 * with an introduction box, then one card for each entry of topics(), in list order, then a
 * stretch.
 */
#include "screens/help/pro_help_guide_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "screens/help/help_guide_parts.h"
#include "core/theme/base_theme.h"
#include "widgets/help/help_icons.h"
#include "widgets/help/help_illustration_pieces.h"

using help_pictures::withAlpha;

namespace {
} // namespace

ProHelpGuideScreen::ProHelpGuideScreen(QWidget* parent)
    : HelpGuidePage(QStringLiteral("ProHelpGuideScreen"), parent)
{
    // This runs in this class's own constructor body, so any virtual call that rebuild() makes
    // already reaches this class's overrides, such as buildList and titleText.
    rebuild();
}

const QList<HelpTopic>& ProHelpGuideScreen::topics()
{
    // A function-local static is built once, on the first call, and lives until the program ends,
    // so the returned reference stays valid. Each entry is an id (the suffix of its
    // helpT_/helpB_/helpP_ keys), an icon and an ARGB accent colour.
    static const QList<HelpTopic> list = {
        {QStringLiteral("smartAccount"), MaterialIcon::workspacePremium, QColor(0xFFFFC107u)},
        {QStringLiteral("proCodes"), MaterialIcon::qrCode2, QColor(0xFF2196F3u)},
        {QStringLiteral("proPrivacy"), MaterialIcon::shield, QColor(0xFF009688u)},
        {QStringLiteral("tracking"), MaterialIcon::visibility, QColor(0xFFE91E63u)},
        {QStringLiteral("proLimits"), MaterialIcon::tune, QColor(0xFF673AB7u)},
        {QStringLiteral("analytics"), MaterialIcon::insights, QColor(0xFF3F51B5u)},
        {QStringLiteral("proWallet"), MaterialIcon::accountBalanceWallet, QColor(0xFF4CAF50u)},
        {QStringLiteral("team"), MaterialIcon::group, QColor(0xFFFF5722u)},
        {QStringLiteral("proSeat"), MaterialIcon::devicesOther, QColor(0xFF607D8Bu)},
    };
    return list;
}

QString ProHelpGuideScreen::titleText() const { return AppLocalizations::translate(QStringLiteral("proHelpTitle")); }

void ProHelpGuideScreen::buildList(QVBoxLayout* list, const ThemeData& theme)
{
    const ColorScheme& s = theme.colorScheme;
    QWidget* content = list->parentWidget();
    // Left, top, right and bottom margins; the larger bottom value leaves room after the last
    // card.
    list->setContentsMargins(16, 12, 16, 32);

    auto* intro = new HelpBox(withAlpha(kHelpAmber, 0.10), withAlpha(kHelpAmber, 0.35), 12, content);
    intro->setObjectName(QStringLiteral("introBox"));
    auto* line = new QHBoxLayout(intro);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(0);
    line->addWidget(new HelpIconView(MaterialIcon::workspacePremium, 20, kHelpAmber700, intro), 0, Qt::AlignVCenter);
    line->addSpacing(10);
    // The lines of the introduction are 1.6 times the font size apart, and its text is shown
    // exactly as translated.
    auto* text = new HelpParagraph(AppLocalizations::translate(QStringLiteral("proHelpIntro")), 1.6, intro);
    text->setObjectName(QStringLiteral("introText"));
    ResponsiveText::bodyMedium(content, s.onSurfaceVariant).applyTo(text);
    // Stretch 1 gives the text all the width left after the icon and the 10-pixel gap.
    line->addWidget(text, 1);
    list->addWidget(intro);
    list->addSpacing(16);

    // Style{false, false} turns off both the path trail under each title and the shadow of open
    // cards.
    for (const HelpTopic& topic : topics())
        addCard(list, topic, HelpTopicCard::Style{false, false}, theme);
    // Keeps the cards packed at the top when they are shorter than the page.
    list->addStretch(1);
}
