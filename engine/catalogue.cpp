#include "engine/catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace rovidiro {

namespace {

using C = TGfxFilterContext;
using V = TGfxValues;
using B = Bitmap24;
constexpr SlotKind I = SlotKind::Int, F = SlotKind::Float, O = SlotKind::Bool;

// Each row: id, list text, definition name, available, the slots the filter reads, the call.
const std::array<TEffectInfo, kEffectCount> kCatalogue = {{
    {0,
     "Median",
     "Median",
     true,
     {{"", I, 0}, {"Radius", I, 1}, {"Percentil", I, 2}},
     [](C& c, const B& s, const V& v) { c.GfxMedian(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {1,
     "BoxBlur",
     "BoxBlur",
     true,
     {{"Radius", I, 0}, {"Iterations", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxBoxBlur(s, v.GfxInt[0], v.GfxInt[1]); }},
    {2,
     "Shadow/Highlights",
     "ShadowHighlights",
     true,
     {{"Highlight", I, 0}, {"Shadow", I, 1}, {"Whites", I, 2}, {"Blacks", I, 3}, {"Use value in HSV", O, 0}},
     [](C& c, const B& s, const V& v) {
         c.GfxShadowHighlights(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3], v.GfxBool[0]);
     }},
    {3,
     "ZoomBlur (PaintNet)",
     "Zoom blur(PaintNET)",
     true,
     {{"Strength", I, 1}, {"Origin X", F, 0}, {"Origin Y", F, 1}, {"", I, 0}},
     [](C& c, const B& s, const V& v) {
         c.GfxZoomBlur(s, v.GfxInt[1], v.GfxFloat[0], v.GfxFloat[1], std::uint8_t(v.GfxInt[0]));
     }},
    {4,
     "Color halftone",
     "Color halftone",
     true,
     {{"Radius", F, 0}, {"Cyan", I, 0}, {"Magenta", I, 1}, {"Yellow", I, 2}},
     [](C& c, const B& s, const V& v) {
         c.GfxColorHalftone(s, v.GfxFloat[0], float(v.GfxInt[0]), float(v.GfxInt[1]), float(v.GfxInt[2]));
     }},
    {5,
     "Tiltshift blur (PaintNet)",
     "Tiltshift blur",
     true,
     {{"Radius", I, 0}, {"Angle", I, 1}, {"Length", F, 0}},
     [](C& c, const B& s, const V& v) { c.GfxTiltShift(s, v.GfxInt[0], float(v.GfxInt[1]), v.GfxFloat[0]); }},
    {6,
     "Oilpaint",
     "Oil paint",
     true,
     {{"Radius", I, 0}, {"Levels", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxOilPaint(s, v.GfxInt[0], v.GfxInt[1]); }},
    {7,
     "Glass tiles",
     "Glass tiles",
     true,
     {{"Angle", I, 0}, {"Square size", I, 1}, {"Curvature", I, 2}},
     [](C& c, const B& s, const V& v) { c.GfxGlassTiles(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {8,
     "Sepia",
     "Sepia",
     true,
     {{"Strength", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxSepia(s, v.GfxInt[0]); }},
    {9,
     "Hybrid median",
     "Hybrid median",
     true,
     {{"Level", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxHybridMedian(s, v.GfxInt[0]); }},
    {10,
     "Adjust color",
     "Adjust color",
     true,
     {{"Brightness", I, 0}, {"Contrast", I, 1}, {"Saturation", I, 2}},
     [](C& c, const B& s, const V& v) { c.GfxAdjustColor(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {11,
     "PointBlur",
     "Point blur(PaintNET)",
     true,
     {{"Quality", I, 0}, {"Length", I, 1}, {"Origin X", F, 0}, {"Origin Y", F, 1}},
     [](C& c, const B& s, const V& v) {
         c.GfxPointBlur(s, v.GfxInt[0], v.GfxInt[1], v.GfxFloat[0], v.GfxFloat[1]);
     }},
    {12,
     "Sharpen",
     "Sharpen",
     true,
     {{"Strength", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxSharpen(s, v.GfxInt[0]); }},
    {13,
     "Kalediscope",
     "Kalediscope",
     true,
     {{"Mirors", I, 0}, {"Primary", I, 1}, {"Secondary", I, 2}, {"Radius", I, 3}},
     [](C& c, const B& s, const V& v) {
         c.GfxKaleidoscope(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3]);
     }},
    {14,
     "Gaussian blur (IIR)",
     "Gaussian blur (IIR)",
     true,
     {{"Iterations", I, 0}, {"Radius", F, 0}},
     [](C& c, const B& s, const V& v) { c.GfxGaussianBlur(s, v.GfxInt[0], v.GfxFloat[0]); }},
    {15,
     "UnSharpen",
     "UnSharpen",
     true,
     {{"Radius", I, 0}, {"Amount", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxUnSharpen(s, v.GfxInt[0], v.GfxInt[1]); }},
    {16,
     "Motion blur",
     "Motion blur",
     true,
     {{"Angle", I, 0}, {"Amount", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxMotionBlur(s, v.GfxInt[0], v.GfxInt[1]); }},
    {17,
     "Sketch",
     "Sketch(QRT)",
     true,
     {{"Level", I, 0}, {"Angle", I, 1}, {"Radius", I, 2}, {"Strength", I, 3}},
     [](C& c, const B& s, const V& v) {
         c.GfxSketch(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3]);
     }},
    {18,
     "FilmStock(PaintNet)",
     "FilmStock",
     true,
     {{"ISO", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxFilmStock(s, v.GfxInt[0]); }},
    {19,
     "Selective blur",
     "Selective gaussian blur",
     true,
     {{"Threshold", I, 0}, {"Radius", F, 0}},
     [](C& c, const B& s, const V& v) { c.GfxSelectiveGaussian(s, v.GfxInt[0], v.GfxFloat[0]); }},
    {20,
     "Tiltshift blur (QRT)",
     "Tiltshift blur(QRT)",
     true,
     {{"", I, 0}, {"Radius", I, 1}, {"Tilt", I, 2}, {"Length", F, 0}},
     [](C& c, const B& s, const V& v) {
         // The list index 0..2 becomes the quality 1..3; a wild slot value must not overflow.
         c.GfxTiltShiftQRT(s, int(std::clamp<long long>(v.GfxInt[0] + 1LL, 1, 3)), v.GfxInt[1], v.GfxInt[2],
                           v.GfxFloat[0]);
     }},
    {21,
     "Diffuse",
     "Diffuse",
     true,
     {{"Max retries", I, 0}, {"Max distance", I, 1}, {"Strength", I, 2}},
     [](C& c, const B& s, const V& v) { c.GfxDiffuse(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {22,
     "Histogram equalize",
     "HistogramEqualize",
     true,
     {{"Strength", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxHistogramEqualize(s, v.GfxInt[0]); }},
    {23,
     "Paint(QRT)",
     "Paint(QRT)",
     true,
     {{"Angle", I, 0}, {"Radius", I, 1}, {"Strength", I, 2}},
     [](C& c, const B& s, const V& v) { c.GfxPaint(s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {24,
     "Cross blur",
     "Cross blur",
     true,
     {{"Angle", I, 0}, {"Amount", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxCrossBlur(s, v.GfxInt[0], v.GfxInt[1]); }},
    {25,
     "Canny edge",
     "Canny",
     true,
     {{"Radius", F, 0}, {"LoThreshold", I, 0}, {"HiThreshold", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxCanny(s, v.GfxFloat[0], v.GfxInt[0], v.GfxInt[1]); }},
    {26,
     "Clarity",
     "Clarity(QRT)",
     true,
     {{"Amount", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxClarity(s, v.GfxInt[0]); }},
    {27,
     "Vignette",
     "Vignette",
     true,
     {{"Amount", I, 0}},
     [](C& c, const B& s, const V& v) { c.GfxVignette(s, v.GfxInt[0]); }},
    {28,
     "Exposure/Contrast",
     "Exposure/Contrast",
     true,
     {{"Exposure", I, 0}, {"Contrast", I, 1}},
     [](C& c, const B& s, const V& v) { c.GfxExposureContrast(s, v.GfxInt[0], v.GfxInt[1]); }},
}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const std::array<TEffectInfo, kEffectCount>& EffectCatalogue() {
    return kCatalogue;
}

const TEffectInfo* FindEffect(std::string_view key) {
    int id = -1;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (ec == std::errc() && end == key.data() + key.size())
        return id >= 0 && id < kEffectCount ? &kCatalogue[id] : nullptr;
    for (const TEffectInfo& e : kCatalogue)
        if (EqualsIgnoreCase(key, e.ListText) || EqualsIgnoreCase(key, e.DefinitionName)) return &e;
    return nullptr;
}

void TGfxFilterContext::RunFilter(const Bitmap24& source, const TGfxValues& values) {
    if (FilterOverride) {
        FilterOverride(*this, values);
        return;
    }
    if (values.GfxId < 0 || values.GfxId >= kEffectCount) return;
    kCatalogue[values.GfxId].Run(*this, source, values);
}

} // namespace rovidiro
