#pragma once

class QRCreatorScreen;
class QWidget;

// The views of the creator's steps, each in its own file. A view reads the creator's state
// and redraws on QRCreatorScreen::stateChanged; it changes the state only through the
// creator's actions and setState.
namespace QRCreatorSteps {

QWidget* buildDataStep(QRCreatorScreen& creator); // step 0
QWidget* buildDesignStep(QRCreatorScreen& creator); // step 1
QWidget* buildTemplatesStep(QRCreatorScreen& creator); // step 2
QWidget* buildSettingsStep(QRCreatorScreen& creator); // step 3
QWidget* buildDoneStep(QRCreatorScreen& creator); // step 4

} // namespace QRCreatorSteps
