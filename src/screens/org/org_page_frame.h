#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

#include <QMargins>

class QVBoxLayout;
class QWidget;
class ScreenTitleBar;
struct ThemeData;

// The frame the organisation pages share: a title bar whose back button takes
// the page off the page stack, a scrolling body rebuilt whole on every change,
// and the page painted in the theme.
namespace OrgPageFrame {

// A page's PDF report: "Generating..." over the page while `build` runs, then
// the hand-off under `fileName`; "pdfGenerated" after it, "errorGeneratingPDF"
// when the report could not be built or handed off. Nothing after the page closed.
QCoro::Task<> shareReport(QWidget* page, std::function<QCoro::Task<QByteArray>()> build, QString fileName);

// Gives the page its column (no margins, no spacing) headed by the organisation
// pages' title bar (round back button, 12/8 px margins), which `bar` is set to.
QVBoxLayout* addColumnWithBar(QWidget* page, ScreenTitleBar*& bar);

// Going back from the bar removes the page from its navigator.
void closeOnBack(ScreenTitleBar* bar, QWidget* page);

// Adds to the page's column a frameless, vertically scrolling area over a
// transparent body; body and rows (the body's column) are set to the new
// widgets, which the page keeps to rebuild.
void addScrollingBody(QWidget* page, QVBoxLayout* column, const QMargins& margins, int spacing, QWidget*& body,
                      QVBoxLayout*& rows);

// Paints the page in the theme's background and themes its bar.
void applyTheme(QWidget* page, ScreenTitleBar* bar, const ThemeData& theme);

// Empties a column the page rebuilds: its widgets leave the tree at once, so
// look-ups see only the new rows, and are deleted later, as the change may
// come from one of them.
void clearRows(QVBoxLayout* rows);

// Sets every label under `root` that starts its text at the left (Qt's
// default) to start it at the leading edge of its own layout direction, the
// right on a right-to-left page, whatever the direction of the text itself:
// a Latin name or device code on an Arabic page then sits beside its icon
// instead of across the row (through `OrgStyle::alignToStart`, so they follow
// a later change of direction). Labels aligned otherwise are left alone.
void startTextsAtLeadingEdge(QWidget* root);

// A bottom sheet of its own width centred in a transparent strip that spans
// the window, to be shown full width at the bottom of the overlay host; the
// strip carries the sheet's object name with "Strip" added.
QWidget* centredSheet(QWidget* sheet);

} // namespace OrgPageFrame
