// The system's own texts in the user's language: the window's labels and buttons, the effect list,
// and the captions and list entries of the effects' controls. They read as written in English and
// are translated in the other languages; the definitions keep their English texts, which settings,
// presets, recipes and rovidiro-render use.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace rovidiro {

// `english` translated (context "SystemTexts"), or itself where no translation has it.
QString SystemText(const char* english);
QString SystemText(const std::string& english);

// Every text above, as lupdate reads them into the translations.
const std::vector<const char*>& SystemTexts();

} // namespace rovidiro
