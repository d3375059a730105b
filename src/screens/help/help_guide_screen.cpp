/*
 * Fills the application guide inside the shared guide page: an introduction box, a heading for the
 * core features, one collapsible card per entry of topics(), a second heading and a closing box
 * about the organisation section. The base page supplies the bar, the scroll area and the
 * open-topic state, and calls buildList on every rebuild. Every text is fetched through
 * AppLocalizations at that moment, so each rebuild uses the current language.
 */
#include "screens/help/help_guide_screen.h"

#include <QHBoxLayout>
#include <QLabel>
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

HelpGuideScreen::HelpGuideScreen(QWidget* parent)
    : HelpGuidePage(QStringLiteral("HelpGuideScreen"), parent)
{
    // The build runs here and not in the base constructor: buildList and titleText are pure
    // virtual there, and a call made during base construction would not reach these overrides.
    rebuild();
}

const QList<HelpTopic>& HelpGuideScreen::topics()
{
    // Built once on first use and shared by every screen; each id becomes part of a card's object
    // name and selects its illustration.
    static const QList<HelpTopic> list = {
        {QStringLiteral("tiles"), MaterialIcon::dashboardCustomize, QColor(0xFFFF9800u)},
        {QStringLiteral("create"), MaterialIcon::qrCode2, QColor(0xFF2196F3u)},
        {QStringLiteral("design"), MaterialIcon::palette, QColor(0xFF673AB7u)},
        {QStringLiteral("templates"), MaterialIcon::bookmarkAdded, QColor(0xFF009688u)},
        {QStringLiteral("reader"), MaterialIcon::qrCodeScanner, QColor(0xFF4CAF50u)},
        {QStringLiteral("screenScan"), MaterialIcon::cropFree, QColor(0xFF00BCD4u)},
        {QStringLiteral("records"), MaterialIcon::history, QColor(0xFF3F51B5u)},
        {QStringLiteral("shareImage"), MaterialIcon::iosShare, QColor(0xFFFF4081u)},
        {QStringLiteral("share"), MaterialIcon::share, QColor(0xFFFF9800u)},
        {QStringLiteral("settings"), MaterialIcon::settings, QColor(0xFF607D8Bu)},
    };
    return list;
}

QString HelpGuideScreen::titleText() const { return AppLocalizations::translate(QStringLiteral("helpGuideTitle")); }

void HelpGuideScreen::buildList(QVBoxLayout* list, const ThemeData& theme)
{
    const ColorScheme& s = theme.colorScheme;
    // The list layout's widget is the parent of every piece and the reference for their text
    // sizes.
    QWidget* content = list->parentWidget();
    list->setContentsMargins(16, 16, 16, 28);

    // Introduction.
    auto* intro = new HelpBox(HelpBox::horizontalGradient(withAlpha(s.primary, 0.10), withAlpha(s.secondary, 0.05)),
                              withAlpha(s.primary, 0.20), 16, content);
    intro->setObjectName(QStringLiteral("introBox"));
    auto* introLine = new QHBoxLayout(intro);
    introLine->setContentsMargins(16, 16, 16, 16);
    introLine->setSpacing(0);
    introLine->addWidget(new HelpIconView(MaterialIcon::menuBook, 28, s.primary, intro), 0, Qt::AlignVCenter);
    introLine->addSpacing(12);
    auto* introText = new QLabel(AppLocalizations::translate(QStringLiteral("helpGuideIntro")), intro);
    introText->setObjectName(QStringLiteral("introText"));
    introText->setTextFormat(Qt::PlainText);
    introText->setWordWrap(true);
    ResponsiveText::bodyMedium(content, s.onSurfaceVariant).applyTo(introText);
    introLine->addWidget(introText, 1);
    list->addWidget(intro);

    list->addSpacing(20);
    list->addWidget(makeHelpGroupHeader(MaterialIcon::apps, s.primary,
                                        AppLocalizations::translate(QStringLiteral("helpGroupBasic")), theme, content));
    list->addSpacing(10);

    // Cards follow the order of topics(), with both style flags set; addCard also keeps each one
    // in the page's card list.
    for (const HelpTopic& topic : topics())
        addCard(list, topic, HelpTopicCard::Style{true, true}, theme);

    list->addSpacing(22);
    list->addWidget(makeHelpGroupHeader(MaterialIcon::workspacePremium, kHelpAmber700,
                                        AppLocalizations::translate(QStringLiteral("helpGroupPro")), theme, content));
    list->addSpacing(10);

    // What the organisation section adds, and where its own guide is.
    auto* teaser = new HelpBox(withAlpha(kHelpAmber, 0.08), withAlpha(kHelpAmber, 0.32), 14, content);
    teaser->setObjectName(QStringLiteral("proTeaser"));
    auto* teaserColumn = new QVBoxLayout(teaser);
    teaserColumn->setContentsMargins(16, 16, 16, 16);
    teaserColumn->setSpacing(0);
    // Spacing is set as 1.6 times the font size; if the style applied next changes the font, the
    // paragraph works its spacing out again.
    auto* teaserText = new HelpParagraph(AppLocalizations::translate(QStringLiteral("helpProTeaser")), 1.6, teaser);
    teaserText->setObjectName(QStringLiteral("teaserText"));
    ResponsiveText::bodyMedium(content, s.onSurfaceVariant).applyTo(teaserText);
    teaserColumn->addWidget(teaserText);
    teaserColumn->addSpacing(12 + 4);
    // Created without a parent; addLayout below hands it to the teaser's column, which then owns
    // it.
    auto* hintLine = new QHBoxLayout();
    hintLine->setSpacing(0);
    hintLine->addWidget(new HelpIconView(MaterialIcon::menuBook, 16, s.onSurfaceVariant, teaser), 0, Qt::AlignVCenter);
    hintLine->addSpacing(8);
    auto* hint = new QLabel(AppLocalizations::translate(QStringLiteral("helpProGuideHint")), teaser);
    hint->setObjectName(QStringLiteral("teaserHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    ResponsiveText::bodySmall(content, s.onSurfaceVariant).applyTo(hint);
    hintLine->addWidget(hint, 1);
    teaserColumn->addLayout(hintLine);
    list->addWidget(teaser);
    // The final stretch takes any extra height, so the boxes stay at the top when the list is
    // shorter than the view.
    list->addStretch(1);
}
