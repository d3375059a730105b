/*
 * Registers the console's "admin_ads" and "admin_templates" functions with the dispatcher, mapping
 * each action name to a handler that takes a RequestContext and returns a JSON answer. Ad saves,
 * ad deletion, setting writes and template saves go through admincontent, so the command line
 * applies the same checks, and a refusal's code becomes the failure message. Listing, toggling,
 * publishing and template deletion run their own queries on the store. Every action declares the
 * caller's org_code, device_code and optional session_token ahead of its own keys.
 */
#include "admin_functions.h"

#include "admin_content.h"
#include "dispatcher.h"
#include "media_store.h"
#include "request_limits.h"
#include "store.h"

#include <QSqlQuery>
#include <vector>

namespace adminfunctions {
namespace {

// The codes admincontent returns are ASCII identifiers, so the Latin-1 conversion passes them
// through unchanged.
Json refusal(const admincontent::Result& result) { return fail(result.error.toLatin1().constData()); }

// --- house ads -------------------------------------------------------------------

Json listAds(RequestContext& c)
{
    QSqlQuery& q = c.store.exec(QStringLiteral("SELECT id, sort_order, active, content, created_at, updated_at "
                                               "FROM admin_ads ORDER BY sort_order, created_at, id"));
    Json ads = Json::array();
    while (q.next()) {
        // Stored content that does not parse to an object is listed as an empty object, so the
        // console gets an object for every ad.
        Json content = parseJson(q.value(3).toString().toUtf8());
        if (!content.is_object())
            content = Json::object();
        // "active" is stored as an integer, and only 1 counts as true.
        ads.push_back(Json{{"id", jsonId(q.value(0).toLongLong())},
                           {"sort_order", q.value(1).toLongLong()},
                           {"active", q.value(2).toInt() == 1},
                           {"content", content},
                           {"created_at", utf8(q.value(4).toString())},
                           {"updated_at", utf8(q.value(5).toString())}});
    }
    return Json{{"success", true}, {"ads", ads}};
}

Json saveAd(RequestContext& c, MediaStore& media)
{
    const admincontent::Result result = admincontent::saveAd(c.store, media, c.body);
    if (!result.error.isEmpty())
        return refusal(result);
    return Json{{"success", true}, {"ad", result.row}};
}

Json toggleAd(RequestContext& c)
{
    const std::optional<qint64> id = limits::idOf(c.body.at("id"));
    if (!id)
        return fail("not_found");
    // No row with this id leaves numRowsAffected at 0, which is answered as not_found, the same
    // code as an unreadable id.
    const int rows = c.store
                         .exec(QStringLiteral("UPDATE admin_ads SET active = ?, updated_at = ? WHERE id = ?"),
                               {c.body.at("active").get<bool>() ? 1 : 0, isoNow(), qlonglong(*id)})
                         .numRowsAffected();
    return rows > 0 ? Json{{"success", true}} : fail("not_found");
}

Json deleteAd(RequestContext& c, MediaStore& media)
{
    const std::optional<qint64> id = limits::idOf(c.body.at("id"));
    if (!id)
        return fail("not_found");
    const admincontent::Result result = admincontent::deleteAd(c.store, media, *id);
    return result.error.isEmpty() ? Json{{"success", true}} : refusal(result);
}

Json setSetting(RequestContext& c)
{
    const QString key = text(c.body, "key");
    // The welcome gift is credit for every new organisation: it is written
    // with the right that moves credit.
    if (key == QLatin1String("welcome_gift") && !c.caller.holdsConsoleRight(QStringLiteral("balance")))
        return fail("forbidden");
    // Only welcome_gift needs the balance right; other keys reach admincontent's key and value
    // checks directly.
    const admincontent::Result result = admincontent::setSetting(c.store, key, text(c.body, "value"));
    return result.error.isEmpty() ? Json{{"success", true}} : refusal(result);
}

// --- ready-made templates ------------------------------------------------------

Json listTemplates(RequestContext& c)
{
    // The ids are all read before any row is built, because templateRow queries the same store and
    // exec hands back a query owned by the store.
    QSqlQuery& q = c.store.exec(QStringLiteral("SELECT id FROM ready_templates ORDER BY sort_order, created_at, id"));
    std::vector<qint64> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    Json templates = Json::array();
    for (qint64 id : ids)
        templates.push_back(admincontent::templateRow(c.store, id));
    return Json{{"success", true}, {"templates", templates}};
}

Json saveTemplate(RequestContext& c)
{
    const admincontent::Result result = admincontent::saveTemplate(c.store, c.body);
    if (!result.error.isEmpty())
        return refusal(result);
    return Json{{"success", true}, {"template", result.row}};
}

Json publishTemplate(RequestContext& c)
{
    const std::optional<qint64> id = limits::idOf(c.body.at("id"));
    if (!id)
        return fail("not_found");
    const int rows = c.store
                         .exec(QStringLiteral("UPDATE ready_templates SET published = ?, updated_at = ? WHERE id = ?"),
                               {c.body.at("published").get<bool>() ? 1 : 0, isoNow(), qlonglong(*id)})
                         .numRowsAffected();
    return rows > 0 ? Json{{"success", true}} : fail("not_found");
}

Json deleteTemplate(RequestContext& c)
{
    const std::optional<qint64> id = limits::idOf(c.body.at("id"));
    if (!id)
        return fail("not_found");
    // Templates hold no media files, so nothing needs removing after the row goes, unlike
    // deleteAd.
    const int rows =
        c.store.exec(QStringLiteral("DELETE FROM ready_templates WHERE id = ?"), {qlonglong(*id)}).numRowsAffected();
    return rows > 0 ? Json{{"success", true}} : fail("not_found");
}

} // namespace
} // namespace adminfunctions

using namespace adminfunctions;

void registerAdminFunctions(Dispatcher& dispatcher, MediaStore& media)
{
    // Puts the caller keys in front of an action's own keys. The third field false marks a key as
    // optional, as for session_token and the "id" of a save.
    const auto keys = [](std::vector<KeySpec> own) {
        std::vector<KeySpec> all{
            {"org_code", KeyType::String}, {"device_code", KeyType::String}, {"session_token", KeyType::String, false}};
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // A required id, shared by toggle, publish and the delete actions.
    const KeySpec id{"id", KeyType::Id};

    FunctionSpec ads;
    ads.name = "admin_ads";
    ads.actions["list"] = ActionSpec{keys({}), listAds};
    // "save" checks its keys itself, the same way for the command line.
    ads.actions["save"] = ActionSpec{keys({{"id", KeyType::Id, false},
                                           {"content", KeyType::Object},
                                           {"icons", KeyType::Object, false},
                                           {"sort_order", KeyType::Integer},
                                           {"active", KeyType::Boolean}}),
                                     [&media](RequestContext& c) { return saveAd(c, media); }};
    ads.actions["toggle"] = ActionSpec{keys({id, {"active", KeyType::Boolean}}), toggleAd};
    // The lambdas capture media by reference, so the MediaStore must outlive every action
    // registered here.
    ads.actions["delete"] = ActionSpec{keys({id}), [&media](RequestContext& c) { return deleteAd(c, media); }};
    ads.actions["set_setting"] = ActionSpec{keys({{"key", KeyType::String}, {"value", KeyType::String}}), setSetting};
    dispatcher.registerFunction(std::move(ads));

    FunctionSpec templates;
    templates.name = "admin_templates";
    templates.actions["list"] = ActionSpec{keys({}), listTemplates};
    // builtin_icon is optional, and its fourth field true admits null, matching the rule that it
    // is text or null.
    templates.actions["save"] = ActionSpec{keys({{"id", KeyType::Id, false},
                                                 {"name", KeyType::String},
                                                 {"template", KeyType::Object},
                                                 {"builtin_icon", KeyType::String, false, true},
                                                 {"sort_order", KeyType::Integer},
                                                 {"published", KeyType::Boolean}}),
                                           saveTemplate};
    // The name holds a JSON object of per-language names.
    templates.actions["save"].textBounds = {{"name", limits::kTemplateNameChars}};
    templates.actions["publish"] = ActionSpec{keys({id, {"published", KeyType::Boolean}}), publishTemplate};
    templates.actions["delete"] = ActionSpec{keys({id}), deleteTemplate};
    dispatcher.registerFunction(std::move(templates));
}
