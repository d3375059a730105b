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
// front page close), else pushes its sign-in page. A password-reset link
// comes in here too: the open sign-in page, or a new one, takes its code;
// while a session is signed in (its dashboard or console is the front) the
// section comes forward as it is, and the code waits for the sign-in page that
// signing out brings; no second entry is stacked over the dashboard.
void open(Navigator* nav);

// Closes the section's pages, and every page above them, and pushes a fresh
// sign-in page: the pages of a session that another one has replaced go.
void reopen(Navigator* nav);

} // namespace OrgSection
