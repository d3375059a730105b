#pragma once
// The credential check of a large body's lead: a request body above the small
// size is let in with its length only once the members that lead it (the
// action and the caller's credential, which every call sends first) pass the
// right of its action, so a stranger's large body is refused after its first
// keys, unread. Set as the dispatcher's lead guard.
#include "dispatcher.h"

#include <optional>

namespace leadguard {

// Nothing when the lead's credential holds the action's right (an upload's
// issued, unsaved code for "upload_image"), else the refusal: the guard's
// answer to the credential, or "too_large" when the lead names none (an action
// any caller may call takes no large body, nor does one whose credential keys
// come after its payload).
std::optional<Json> check(RequestContext& context, const ActionSpec& spec);

} // namespace leadguard
