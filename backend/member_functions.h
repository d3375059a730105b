#pragma once
// The "members" and "notifications" functions.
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
