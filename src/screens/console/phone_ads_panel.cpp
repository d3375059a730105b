/*
 * Builds a scrollable console panel of on/off cards for ad placements, split into a regular group
 * and a pro group by AdPlacements::isPro. Each card's toggle goes through change, which stores the
 * new state asynchronously and then calls syncCards to redraw every card from
 * AdPlacements::isEnabled. m_cards pairs each placement with its card and is the state that
 * cardFor, change and syncCards share. m_groups and m_columns carry the grid layout, which
 * applyColumns pushes into every group whenever resizeEvent finds that the column count has
 * changed.
 */
#include "screens/console/phone_ads_panel.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "screens/console/ad_panel_parts.h"
#include "ui/screen_context.h"

namespace {

// The placements the panel offers, in the order of AdPlacement.
const QList<AdPlacement>& panelPlacements()
{
    // Built once on first call and then shared; both filters keep this order, so it is also the
    // order of cards within each group.
    static const QList<AdPlacement> placements = {
        AdPlacement::openRecords,        AdPlacement::createQr,     AdPlacement::openWallet,
        AdPlacement::exitWallet,         AdPlacement::openMembers,  AdPlacement::editMember,
        AdPlacement::editName,           AdPlacement::editEmail,    AdPlacement::revealScanCount,
        AdPlacement::revealScanCountPro, AdPlacement::openOrgCodes, AdPlacement::editCodeGift,
        AdPlacement::bottomBanner,
    };
    return placements;
}

} // namespace

PhoneAdsPanel::PhoneAdsPanel(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("phoneAdsPanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("phoneAdsPanelBody"));
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(AdPanelParts::note(AppLocalizations::translate(QStringLiteral("adsControlDesc"))));
    // A group is added only when adGroup returns one, and the regular group always comes before
    // the pro group.
    if (AdGroup* group = buildGroup(QStringLiteral("adsGroupRegular"), MaterialIcon::phoneAndroid, normalPlacements()))
        column->addWidget(group);
    if (AdGroup* group = buildGroup(QStringLiteral("adsGroupPro"), MaterialIcon::workspacePremium, proPlacements()))
        column->addWidget(group);
    column->addStretch(1);
    setWidget(body);
    viewport()->setAutoFillBackground(false);
    // Seeds the column count from the width at construction so the groups have a grid before the
    // first resize; resizeEvent corrects it afterwards.
    m_columns = AdPanelParts::columnsFor(width());
    applyColumns();
    // Another installation's switch state can change under the panel (a second
    // console page); every change of the switches redraws the cards.
    connect(&AdPlacements::revision(), &ValueNotifierBase::changed, this, [this] { syncCards(); });
}

QList<AdPlacement> PhoneAdsPanel::normalPlacements()
{
    QList<AdPlacement> out;
    for (AdPlacement p : panelPlacements())
        if (!AdPlacements::isPro(p))
            out.append(p);
    return out;
}

QList<AdPlacement> PhoneAdsPanel::proPlacements()
{
    QList<AdPlacement> out;
    for (AdPlacement p : panelPlacements())
        if (AdPlacements::isPro(p))
            out.append(p);
    return out;
}

AdGroup* PhoneAdsPanel::buildGroup(const QString& titleKey, char32_t icon, const QList<AdPlacement>& placements)
{
    QList<QWidget*> cards;
    for (AdPlacement placement : placements) {
        // The same key is used to translate the card's label and as its object name, for example
        // "adPlc_" followed by the placement's name.
        const QString key = QStringLiteral("adPlc_") + adPlacementName(placement);
        AdCard* card = AdPanelParts::adCard(AdPlacements::isEnabled(placement), AppLocalizations::translate(key),
                                            [this, placement](bool value) { change(placement, value); });
        card->setObjectName(key);
        // Recorded before the group is made, so syncCards and cardFor reach every card built here.
        m_cards.append({placement, card});
        cards.append(card);
    }
    AdGroup* group = AdPanelParts::adGroup(AppLocalizations::translate(titleKey), icon, QColor(), 2, cards);
    if (group) {
        group->setObjectName(titleKey);
        m_groups.append(group);
    }
    return group;
}

AdCard* PhoneAdsPanel::cardFor(AdPlacement placement) const
{
    // Linear search that returns the first matching card; a placement in neither group yields
    // null.
    for (const auto& [p, card] : m_cards)
        if (p == placement)
            return card;
    return nullptr;
}

void PhoneAdsPanel::change(AdPlacement placement, bool enabled)
{
    // The guard becomes null if the panel is destroyed while the store is awaited, so the redraw
    // is skipped instead of touching a deleted widget.
    QPointer<PhoneAdsPanel> self(this);
    // setEnabled never fails towards the caller; the panel redraws from the
    // switch state once it is stored.
    [](QPointer<PhoneAdsPanel> panel, AdPlacement p, bool value) -> QCoro::Task<> {
        // The lambda is called on the spot and its task is not kept; the redraw runs only after
        // setEnabled's task completes.
        QCoro::Task<> storing = AdPlacements::setEnabled(p, value);
        co_await std::move(storing);
        if (panel)
            panel->syncCards();
    }(self, placement, enabled);
}

void PhoneAdsPanel::syncCards()
{
    // Reads the stored state rather than the card's own value, so a card changed elsewhere is
    // brought back in line.
    for (const auto& [placement, card] : m_cards)
        card->setValue(AdPlacements::isEnabled(placement));
}

void PhoneAdsPanel::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Only a change in the count triggers applyColumns, so resizing within one column band leaves
    // the grids untouched.
    const int columns = AdPanelParts::columnsFor(event->size().width());
    if (columns != m_columns) {
        m_columns = columns;
        applyColumns();
    }
}

void PhoneAdsPanel::applyColumns()
{
    // Every group gets the same column count.
    for (AdGroup* group : m_groups)
        group->grid()->setColumns(m_columns);
}
