#pragma once

class Navigator;
class QWidget;

// The organisation section on the page stack: its sign-in page (route
// "organisation"), the dashboard that takes the sign-in page's place once a
// session is signed in, and the console above the dashboard. Every way into
// the section goes through here, so the stack never holds the section twice.
namespace OrgSection {

// The section's front page: the page of the section's routes nearest the top
// of the stack (the console when it is open, else the dashboard, else the
// sign-in page); null when the section is not on the stack.
QWidget* frontPage(const Navigator* nav);

// Brings the section forward when it is on the stack (the pages above its
// front page close), else pushes its sign-in page; while a session is signed
// in (its dashboard or console is the front) the section comes forward as it
// is, and no second entry is stacked over the dashboard.
void open(Navigator* nav);

// A password-reset link (its code already published): without a signed-in
// session as open(), where the open sign-in page, or a new one, takes the
// code. While a session is signed in, where no sign-in page can stand, the
// recovery step comes on top of whatever page is open, in a page of its own
// (route PageRoutes::passwordRecovery) that takes the code; the link may be for
// another organisation than the open one. A recovery page already on the stack
// comes back instead of a second one.
void openPasswordReset(Navigator* nav);

// Closes the section's pages, and every page above them, and pushes a fresh
// sign-in page: the pages of a session that another one has replaced go.
void reopen(Navigator* nav);

} // namespace OrgSection
