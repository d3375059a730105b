#pragma once
// The "members" and "notifications" functions.
class Dispatcher;

void registerMemberFunctions(Dispatcher& dispatcher);
