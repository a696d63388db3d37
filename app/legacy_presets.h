// Presets written while the program's folders were named after the application title: they are
// moved once into the folder named "Rovidiro", where the window looks for them.
#pragma once

#include <QString>

namespace rovidiro {

// The presets folder of the versions that named their data folder "QRT multi rovidiro du Demo".
QString LegacyPresetRoot();

// Moves every preset file under `oldRoot` to the same place under `newRoot`, unless a file of that
// name is there already; such files stay, and a note file in the old folder says where the others
// went, so the move is not tried again. Returns a note for the user, empty when nothing was there.
QString MoveLegacyPresets(const QString& oldRoot, const QString& newRoot);

} // namespace rovidiro
