#include "lead_guard.h"

#include "code_functions.h"
#include "code_rows.h"
#include "identity.h"
#include "store.h"

namespace leadguard {

namespace {

QString leadText(const Json& lead, const char* key)
{
    const auto it = lead.find(key);
    return it != lead.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

// An upload's credential is the code it is for and the upload token its
// "next_code" answered: an issued, unsaved number of the named organisation
// and the token of whoever was issued it, as the handler requires.
std::optional<Json> issuedCode(RequestContext& context, const ActionSpec& spec)
{
    const QString orgCode = leadText(context.body, "org_code");
    const std::optional<FullCode> parsed = parseFullCode(leadText(context.body, "code"));
    if (orgCode.isEmpty() || !parsed)
        return Dispatcher::failure(&spec, "too_large");
    const std::optional<identity::Org> org = identity::findOrg(context.store, orgCode);
    if (!org || parsed->org != org->code)
        return Dispatcher::failure(&spec, "unknown_code");
    const std::optional<bool> holds = codes::uploadTokenHolds(
        context.store, org->code, formatFullCode(org->code, parsed->seq), leadText(context.body, "upload_token"));
    if (!holds)
        return Dispatcher::failure(&spec, "unknown_code");
    if (!*holds)
        return Dispatcher::failure(&spec, "forbidden");
    return std::nullopt;
}

} // namespace

std::optional<Json> check(RequestContext& context, const ActionSpec& spec)
{
    std::optional<Right> right = identity::rightOf(context.function, context.action);
    if (!right)
        right = spec.right;
    if (!right)
        return Dispatcher::failure(&spec, "forbidden");
    if (*right == Right::Any || *right == Right::Device) {
        if (context.function == "image_codes" && context.action == "upload_image")
            return issuedCode(context, spec);
        return Dispatcher::failure(&spec, "too_large");
    }
    // The organisation and the device must lead; a session token that comes
    // later counts as none, which the guard refuses wherever one is needed.
    const bool namesOrg = context.body.contains("org_code") || context.body.contains("identifier");
    if (!namesOrg || !context.body.contains("device_code"))
        return Dispatcher::failure(&spec, "too_large");
    return identity::guard(context, spec);
}

} // namespace leadguard
