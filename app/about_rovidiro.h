// "About Rovidiro": the version, the licence and the credits of the demo pictures.
#pragma once

#include <QString>

class QWidget;

namespace rovidiro {

// The box's text, rich text for QMessageBox.
QString AboutRovidiroText();

// Shows the box over `parent` (modal).
void ShowAboutRovidiro(QWidget* parent);

} // namespace rovidiro
