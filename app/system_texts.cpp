/*
 * Holds English texts marked for translation and looks their translations up. The table gives
 * lupdate, Qt's extraction tool, literals to collect under the context SystemTexts; at run time
 * the macro leaves each literal as it is. Lookup goes by that context and the exact English text
 * and does not consult the table, so the order of the entries has no effect on it. The spelling
 * does: changing an entry, however odd it looks, cuts it off from translations made for the old
 * text and from callers that still pass it.
 */
#include "app/system_texts.h"

#include <QCoreApplication>

namespace rovidiro {

namespace {

// clang-format off
const std::vector<const char*> kSystemTexts{
    // The window's labels and buttons.
    QT_TRANSLATE_NOOP("SystemTexts", "Filter"),
    QT_TRANSLATE_NOOP("SystemTexts", "Settings"),
    QT_TRANSLATE_NOOP("SystemTexts", "Time:"),
    QT_TRANSLATE_NOOP("SystemTexts", "Split view"),
    QT_TRANSLATE_NOOP("SystemTexts", "%1 threads"),
    QT_TRANSLATE_NOOP("SystemTexts", "Open..."),
    QT_TRANSLATE_NOOP("SystemTexts", "Apply"),
    QT_TRANSLATE_NOOP("SystemTexts", "Fit/100%"),
    QT_TRANSLATE_NOOP("SystemTexts", "Elapsed time: %1 MS"),
    QT_TRANSLATE_NOOP("SystemTexts", "Control not suported"),
    // The effect list.
    QT_TRANSLATE_NOOP("SystemTexts", "Median"),
    QT_TRANSLATE_NOOP("SystemTexts", "BoxBlur"),
    QT_TRANSLATE_NOOP("SystemTexts", "Shadow/Highlights"),
    QT_TRANSLATE_NOOP("SystemTexts", "ZoomBlur (PaintNet)"),
    QT_TRANSLATE_NOOP("SystemTexts", "Color halftone"),
    QT_TRANSLATE_NOOP("SystemTexts", "Tiltshift blur (PaintNet)"),
    QT_TRANSLATE_NOOP("SystemTexts", "Oilpaint"),
    QT_TRANSLATE_NOOP("SystemTexts", "Glass tiles"),
    QT_TRANSLATE_NOOP("SystemTexts", "Sepia"),
    QT_TRANSLATE_NOOP("SystemTexts", "Hybrid median"),
    QT_TRANSLATE_NOOP("SystemTexts", "Adjust color"),
    QT_TRANSLATE_NOOP("SystemTexts", "PointBlur"),
    QT_TRANSLATE_NOOP("SystemTexts", "Sharpen"),
    QT_TRANSLATE_NOOP("SystemTexts", "Kalediscope"),
    QT_TRANSLATE_NOOP("SystemTexts", "Gaussian blur (IIR)"),
    QT_TRANSLATE_NOOP("SystemTexts", "UnSharpen"),
    QT_TRANSLATE_NOOP("SystemTexts", "Motion blur"),
    QT_TRANSLATE_NOOP("SystemTexts", "Sketch"),
    QT_TRANSLATE_NOOP("SystemTexts", "FilmStock(PaintNet)"),
    QT_TRANSLATE_NOOP("SystemTexts", "Selective blur"),
    QT_TRANSLATE_NOOP("SystemTexts", "Tiltshift blur (QRT)"),
    QT_TRANSLATE_NOOP("SystemTexts", "Diffuse"),
    QT_TRANSLATE_NOOP("SystemTexts", "Histogram equalize"),
    QT_TRANSLATE_NOOP("SystemTexts", "Paint(QRT)"),
    QT_TRANSLATE_NOOP("SystemTexts", "Cross blur"),
    QT_TRANSLATE_NOOP("SystemTexts", "Canny edge"),
    QT_TRANSLATE_NOOP("SystemTexts", "Clarity"),
    QT_TRANSLATE_NOOP("SystemTexts", "Vignette"),
    QT_TRANSLATE_NOOP("SystemTexts", "Exposure/Contrast"),
    // The captions and list entries of the effects' controls.
    QT_TRANSLATE_NOOP("SystemTexts", "Circular kernel"),
    QT_TRANSLATE_NOOP("SystemTexts", "Square kernel"),
    QT_TRANSLATE_NOOP("SystemTexts", "Radius"),
    QT_TRANSLATE_NOOP("SystemTexts", "Percentil"),
    QT_TRANSLATE_NOOP("SystemTexts", "Iterations"),
    QT_TRANSLATE_NOOP("SystemTexts", "Use value in HSV"),
    QT_TRANSLATE_NOOP("SystemTexts", "Highlight"),
    QT_TRANSLATE_NOOP("SystemTexts", "Shadow"),
    QT_TRANSLATE_NOOP("SystemTexts", "Whites"),
    QT_TRANSLATE_NOOP("SystemTexts", "Blacks"),
    QT_TRANSLATE_NOOP("SystemTexts", "Quality = Low"),
    QT_TRANSLATE_NOOP("SystemTexts", "Quality = Medium"),
    QT_TRANSLATE_NOOP("SystemTexts", "Quality = High"),
    QT_TRANSLATE_NOOP("SystemTexts", "Strength"),
    QT_TRANSLATE_NOOP("SystemTexts", "Origin X"),
    QT_TRANSLATE_NOOP("SystemTexts", "Origin Y"),
    QT_TRANSLATE_NOOP("SystemTexts", "Cyan"),
    QT_TRANSLATE_NOOP("SystemTexts", "Magenta"),
    QT_TRANSLATE_NOOP("SystemTexts", "Yellow"),
    QT_TRANSLATE_NOOP("SystemTexts", "Angle"),
    QT_TRANSLATE_NOOP("SystemTexts", "Length"),
    QT_TRANSLATE_NOOP("SystemTexts", "Levels"),
    QT_TRANSLATE_NOOP("SystemTexts", "Square size"),
    QT_TRANSLATE_NOOP("SystemTexts", "Curvature"),
    QT_TRANSLATE_NOOP("SystemTexts", "Level"),
    QT_TRANSLATE_NOOP("SystemTexts", "Brightness"),
    QT_TRANSLATE_NOOP("SystemTexts", "Contrast"),
    QT_TRANSLATE_NOOP("SystemTexts", "Saturation"),
    QT_TRANSLATE_NOOP("SystemTexts", "Quality"),
    QT_TRANSLATE_NOOP("SystemTexts", "Mirors"),
    QT_TRANSLATE_NOOP("SystemTexts", "Primary"),
    QT_TRANSLATE_NOOP("SystemTexts", "Secondary"),
    QT_TRANSLATE_NOOP("SystemTexts", "Amount"),
    QT_TRANSLATE_NOOP("SystemTexts", "ISO"),
    QT_TRANSLATE_NOOP("SystemTexts", "Threshold"),
    QT_TRANSLATE_NOOP("SystemTexts", "Low quality"),
    QT_TRANSLATE_NOOP("SystemTexts", "Medium quality"),
    QT_TRANSLATE_NOOP("SystemTexts", "High quality"),
    QT_TRANSLATE_NOOP("SystemTexts", "Tilt"),
    QT_TRANSLATE_NOOP("SystemTexts", "Max retries"),
    QT_TRANSLATE_NOOP("SystemTexts", "Max distance"),
    QT_TRANSLATE_NOOP("SystemTexts", "LoThreshold"),
    QT_TRANSLATE_NOOP("SystemTexts", "HiThreshold"),
    QT_TRANSLATE_NOOP("SystemTexts", "Exposure"),
};
// clang-format on

} // namespace

// Returns the table by reference. It lives until the program ends and its pointers are to string
// literals, so a caller may keep them without copying. The entries are the English source texts,
// and each has to go through SystemText to be shown in the user's language. The vector is filled
// during start-up, so a static initialiser in another source file must not call this: the order
// between the two is not fixed.
const std::vector<const char*>& SystemTexts() {
    return kSystemTexts;
}

// Asks the translators installed at the moment of the call, so a text fetched before a change of
// language has to be fetched again. The context must be the same as in the macros above, or no
// translation is found. Without one the English comes back unchanged. Placeholders are left in:
// "%1 threads" still has its %1, or the translation's, for the caller to fill with arg().
QString SystemText(const char* english) {
    return QCoreApplication::translate("SystemTexts", english);
}

// The pointer is needed only during the call, since the result is a QString of its own, so a
// temporary string may be passed. The text ends at its first null character.
QString SystemText(const std::string& english) {
    return SystemText(english.c_str());
}

} // namespace rovidiro
