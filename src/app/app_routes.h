#pragma once

// Registers the page factory of every named route (PageRoutes). Called once
// by the root window before its first page; safe to call again.
void registerAppRoutes();
