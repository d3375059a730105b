#pragma once
// The "members" and "notifications" functions.
#include <QString>

class Dispatcher;
struct RequestContext;

// The organisation's member changes (adds, role and console-rights changes,
// removals, renames) are limited per minute. `allowed` locks the
// organisation's row, so that the changes of every process count in turn, and
// says whether one more change may be made, counting nothing; `count` counts
// a change once it is made. A refused change is never counted.
namespace memberchanges {
bool allowed(RequestContext& c);
void count(RequestContext& c);
} // namespace memberchanges

void registerMemberFunctions(Dispatcher& dispatcher);

// The member row of the caller's organisation that a member action names:
// by "target_member_id" (the row's id, as the members list answers it, since
// other devices' codes are answered only masked), else by
// "target_device_code" (the whole code, as the one who typed it gives it).
struct MemberTarget {
    bool named = false; // false: the request names no member at all
    qint64 id = 0; // 0: no such member of the organisation
    QString role;
    QString device;
};
MemberTarget memberTarget(RequestContext& c);
