#pragma once

#include <Qt>

class QLabel;

// Sets a label that shows a value which may be Latin (a name, a code, an
// address) to the start side of its row in either direction, and again on
// every later change of the label's direction. A plain label aligns by its own
// text's script, which puts a Latin value at the far end of a right-to-left
// row; the text keeps its own direction inside. A second call replaces the
// first (another vertical alignment).
void alignLabelToStart(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);
