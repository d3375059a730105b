#pragma once
// The "members" and "notifications" functions.
#include <QString>

class Dispatcher;
struct RequestContext;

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
