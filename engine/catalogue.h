// The effect catalogue: every effect described once. A row holds the id, the list text, the
// definition name, the built-in definition string, the parameter slots the filter reads and the call
// that unpacks the parameter record into the filter's arguments. The effect count, the list entries,
// the ranges in messages and the ids that tests use all come from this table.
//
// Adding an effect: write its filter in a family file of engine/filters/, declare it below and add
// its row (with its definition string) at the end of kEffects.
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_filter_context.h"
#include "engine/gfx_types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace rovidiro {

// The filters, one per effect, in their family files; arguments after the source picture in the
// order of the row's call.
// box_gauss.cpp
void GfxBoxBlur(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int radius,
                int iterations);
// The iterations come before the radius, although the definition string lists Radius first. The
// row reads GfxInt[0] and GfxFloat[0] by slot, so the order of items and the order of arguments
// are independent.
void GfxGaussianBlur(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int iterations,
                     float radius);
// canny.cpp
void GfxCanny(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, float radius,
              int loThreshold, int hiThreshold);
// film_stock.cpp
void GfxFilmStock(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int iso);
// geometric.cpp
void GfxColorHalftone(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, float radius,
                      float cyan, float magenta, float yellow);
// The three numbers come from GfxInt[0] to GfxInt[2] in this order. The definition offers a
// curvature on both sides of zero, -20 to 20, so the sign has to be handled.
void GfxGlassTiles(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int angle,
                   int squareSize, int curvature);
// The table spells this effect "Kalediscope" in its list text, its definition name and its
// definition string. FindEffect and EffectId compare with that spelling, so the spelling of the
// function name finds nothing.
void GfxKaleidoscope(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int mirrors,
                     int primary, int secondary, int radius);
// line_blur.cpp
void GfxMotionBlur(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int angle,
                   int amount);
// Reads the same two slots as GfxMotionBlur, the angle from GfxInt[0] and the amount from
// GfxInt[1], but its definition offers amounts up to 200 instead of 100.
void GfxCrossBlur(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int angle,
                  int amount);
// median.cpp
void GfxMedian(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int shape, int radius,
               int percentile);
// level is GfxInt[0], which the definition offers as 1 to 7; zero is outside that range.
void GfxHybridMedian(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int level);
void GfxSharpen(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int strength);
// oil_diffuse.cpp
void GfxOilPaint(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int radius,
                 int levels);
// Its row is the one marked Random. The seed is not among the parameter slots: the three numbers
// here are GfxInt[0] to GfxInt[2], so equal values alone do not promise an equal picture.
void GfxDiffuse(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int maxRetries,
                int maxDistance, int strength);
// point.cpp
void GfxSepia(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int strength);
// All three settings are signed, offered as -100 to 100 and starting at 0. They fill GfxInt[0] to
// GfxInt[2] in argument order.
void GfxAdjustColor(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int brightness,
                    int contrast, int saturation);
void GfxVignette(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int amount);
void GfxExposureContrast(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int exposure,
                         int contrast);
// radial_blur.cpp
void GfxZoomBlur(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int strength,
                 float originX, float originY, std::uint8_t quality);
// quality is the number typed by the user, offered as 1 to 5 and passed on as it is. In
// GfxZoomBlur it is instead the 0 to 2 index of a drop-down list, narrowed to a byte.
void GfxPointBlur(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int quality,
                  int length, float originX, float originY);
// selective_sharp.cpp
void GfxUnSharpen(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int radius,
                  int amount);
// The threshold precedes the radius, the reverse of the item order in the definition. Swapped
// arguments would still compile, because int and float convert to each other implicitly.
void GfxSelectiveGaussian(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int threshold,
                          float radius);
void GfxClarity(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int amount);
// sketch_paint.cpp
void GfxSketch(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int level, int angle,
               int radius, int strength);
// Takes the settings of GfxSketch without the level, so each slot sits one lower: the angle is
// GfxInt[0] here and GfxInt[1] there.
void GfxPaint(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int angle, int radius,
              int strength);
// tilt_shift.cpp
void GfxTiltShift(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int radius,
                  float angle, float length);
// quality is expected as 1 to 3, while the drop-down list stores 0 to 2. The row adds 1 in long
// long and clamps: index 2 gives 3, and a slot holding 2147483647 also gives 3. Unlike
// GfxTiltShift, the angle stays an int.
void GfxTiltShiftQRT(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int quality,
                     int radius, int tilt, float length);
// tonal.cpp
void GfxShadowHighlights(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int highlight,
                         int shadow, int whites, int blacks, bool useHsv);
void GfxHistogramEqualize(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int strength);

// Selects which array of TGfxValues a slot belongs to: GfxInt, GfxFloat or GfxBool. Each array is
// numbered from 0 by itself, so Int slot 0 and Float slot 0 are two different parameters.
enum class SlotKind { Int, Float, Bool };

// One parameter that a filter reads. Kind and Slot together identify it: {"Origin X", F, 0} stands
// for GfxFloat[0]. The Caption cannot serve as a key, since drop-down lists have an empty one.
struct TEffectArg {
    const char* Caption = ""; // the label of the item in the definition ("" for a drop-down list)
    SlotKind Kind = SlotKind::Int;
    // Index within the array of its kind, not the position in the argument list. ZoomBlur names
    // Strength first with Int slot 1 and its drop-down list last with Int slot 0.
    int Slot = 0;
};

// The slots a filter reads, in a fixed-capacity list so that the table is a compile-time constant.
class TEffectArgs {
  public:
    // The longest row, ShadowHighlights, uses 5 of these places. An effect with more than 8
    // parameters needs a larger value here first.
    static constexpr std::size_t kCapacity = 8;
    constexpr TEffectArgs(std::initializer_list<TEffectArg> args) : size_(args.size()) {
        // While the constexpr table is being evaluated, reaching this throw stops the build, so a
        // row that is too long cannot compile. The check has to come before the copy, which would
        // otherwise write past items_.
        if (args.size() > kCapacity) throw std::length_error("too many effect arguments");
        std::copy(args.begin(), args.end(), items_.begin());
    }
    constexpr std::size_t size() const { return size_; }
    constexpr const TEffectArg* begin() const { return items_.data(); }
    // Stops after the arguments given, not at kCapacity, so a range-for over a row does not visit
    // the default entries that fill the rest of the array.
    constexpr const TEffectArg* end() const { return items_.data() + size_; }
    // i has to be below size(). From there up to kCapacity the array holds default entries, which
    // look like a real Int slot 0 with an empty caption.
    constexpr const TEffectArg& operator[](std::size_t i) const { return items_[i]; }
    // Needs at least one argument: with an empty list size_ - 1 wraps around to the largest
    // std::size_t.
    constexpr const TEffectArg& back() const { return items_[size_ - 1]; }

  private:
    std::array<TEffectArg, kCapacity> items_{};
    std::size_t size_ = 0;
};

using TFilterCall = void (*)(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src,
                             const TGfxValues& values);

// One row of the catalogue. Args and Run state the slots separately, one as data and one as code,
// so a slot changed in one needs the same change in the other.
struct TEffectInfo {
    int Id;
    // May differ from DefinitionName: row 2 shows "Shadow/Highlights" here and has
    // "ShadowHighlights" there. FindEffect accepts either, EffectId only the definition name.
    const char* ListText;
    // Has to match the third field of Definition exactly, including case; the static_assert in
    // catalogue.cpp breaks the build otherwise.
    const char* DefinitionName;
    // Semicolons separate the fields and colons the parts of an item. A comma has two uses: it
    // separates the entries of a B list, as in "Circular kernel,Square kernel", and it is the
    // decimal sign in F items, as in "7,5".
    const char* Definition; // the built-in definition string
    TEffectArgs Args;
    // A lambda without captures converts to this plain function pointer, which keeps the table a
    // compile-time constant. Apart from the quality in row 20, the calls pass slot values on
    // without limiting them, and RunFilter checks only the id, so a value outside the definition's
    // range reaches the filter.
    TFilterCall Run;
    bool Random = false; // the filter draws from the run's seed: reproducing it needs the seed
};

namespace effect_rows {
// These letters mark slot kinds in Args and are unrelated to the item letters inside the
// definition strings. A B item there is a drop-down list, and its index is read from an Int slot,
// not a Bool one.
constexpr SlotKind I = SlotKind::Int, F = SlotKind::Float, O = SlotKind::Bool;
using View = const TGfxBlockView&;
using Scratch = TGfxScratch&;
using Source = const Bitmap24&;
using Values = const TGfxValues&;

// clang-format off
inline constexpr TEffectInfo kEffects[] = {
    {0, "Median", "Median",
     "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:1:100:10:10;E:Percentil:0:100:50:50",
     {{"", I, 0}, {"Radius", I, 1}, {"Percentil", I, 2}},
     [](View b, Scratch k, Source s, Values v) { GfxMedian(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {1, "BoxBlur", "BoxBlur",
     "0;1;BoxBlur;E:Radius:1:250:10:10;E:Iterations:1:10:3:3",
     {{"Radius", I, 0}, {"Iterations", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxBoxBlur(b, k, s, v.GfxInt[0], v.GfxInt[1]); }},
    {2, "Shadow/Highlights", "ShadowHighlights",
     "0;2;ShadowHighlights;C:Use value in HSV:1;S:10;E:Highlight:-100:100:0:0;E:Shadow:-100:100:0:0;S:16;E:Whites:-100:100:0:0;E:Blacks:-100:100:0:0",
     {{"Highlight", I, 0}, {"Shadow", I, 1}, {"Whites", I, 2}, {"Blacks", I, 3}, {"Use value in HSV", O, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxShadowHighlights(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3], v.GfxBool[0]); }},
    {3, "ZoomBlur (PaintNet)", "Zoom blur(PaintNET)",
     "0;3;Zoom blur(PaintNET);B:Quality = Low,Quality = Medium,Quality = High:2;E:Strength:0:100:20:20;F:Origin X:2:-1:1:0:0;F:Origin Y:2:-1:1:0:0",
     {{"Strength", I, 1}, {"Origin X", F, 0}, {"Origin Y", F, 1}, {"", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxZoomBlur(b, k, s, v.GfxInt[1], v.GfxFloat[0], v.GfxFloat[1], std::uint8_t(v.GfxInt[0])); }},
    {4, "Color halftone", "Color halftone",
     "0;4;Color halftone;F:Radius:1:2:30:2,5:2,5;S:10;A:Cyan:108:108;A:Magenta:162:162;A:Yellow:90:90",
     {{"Radius", F, 0}, {"Cyan", I, 0}, {"Magenta", I, 1}, {"Yellow", I, 2}},
     [](View b, Scratch k, Source s, Values v) { GfxColorHalftone(b, k, s, v.GfxFloat[0], float(v.GfxInt[0]), float(v.GfxInt[1]), float(v.GfxInt[2])); }},
    {5, "Tiltshift blur (PaintNet)", "Tiltshift blur",
     "0;5;Tiltshift blur;E:Radius:1:100:15:15;A:Angle:45:45;F:Length:2:0:1:0,5:0,5",
     {{"Radius", I, 0}, {"Angle", I, 1}, {"Length", F, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxTiltShift(b, k, s, v.GfxInt[0], float(v.GfxInt[1]), v.GfxFloat[0]); }},
    {6, "Oilpaint", "Oil paint",
     "0;6;Oil paint;E:Radius:1:10:3:3;E:Levels:0:250:20:20",
     {{"Radius", I, 0}, {"Levels", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxOilPaint(b, k, s, v.GfxInt[0], v.GfxInt[1]); }},
    {7, "Glass tiles", "Glass tiles",
     "0;7;Glass tiles;A:Angle:45:45;E:Square size:2:800:50:50;E:Curvature:-20:20:0:0",
     {{"Angle", I, 0}, {"Square size", I, 1}, {"Curvature", I, 2}},
     [](View b, Scratch k, Source s, Values v) { GfxGlassTiles(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {8, "Sepia", "Sepia",
     "0;8;Sepia;E:Strength:1:100:50:50",
     {{"Strength", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxSepia(b, k, s, v.GfxInt[0]); }},
    {9, "Hybrid median", "Hybrid median",
     "0;9;Hybrid median;E:Level:1:7:2:2",
     {{"Level", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxHybridMedian(b, k, s, v.GfxInt[0]); }},
    {10, "Adjust color", "Adjust color",
     "0;10;Adjust color;E:Brightness:-100:100:0:0;E:Contrast:-100:100:0:0;E:Saturation:-100:100:0:0",
     {{"Brightness", I, 0}, {"Contrast", I, 1}, {"Saturation", I, 2}},
     [](View b, Scratch k, Source s, Values v) { GfxAdjustColor(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {11, "PointBlur", "Point blur(PaintNET)",
     "0;11;Point blur(PaintNET);E:Quality:1:5:3:3;E:Length:1:300:20:20;F:Origin X:2:-1:1:0:0;F:Origin Y:2:-1:1:0:0",
     {{"Quality", I, 0}, {"Length", I, 1}, {"Origin X", F, 0}, {"Origin Y", F, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxPointBlur(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxFloat[0], v.GfxFloat[1]); }},
    {12, "Sharpen", "Sharpen",
     "0;12;Sharpen;E:Strength:1:20:5:5",
     {{"Strength", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxSharpen(b, k, s, v.GfxInt[0]); }},
    {13, "Kalediscope", "Kalediscope",
     "0;13;Kalediscope;E:Mirors:1:16:3:3;A:Primary:0:0;A:Secondary:0:0;E:Radius:1:100:100:100",
     {{"Mirors", I, 0}, {"Primary", I, 1}, {"Secondary", I, 2}, {"Radius", I, 3}},
     [](View b, Scratch k, Source s, Values v) { GfxKaleidoscope(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3]); }},
    {14, "Gaussian blur (IIR)", "Gaussian blur (IIR)",
     "0;14;Gaussian blur (IIR);F:Radius:1:0,1:250:7,5:7,5;E:Iterations:1:4:2:2",
     {{"Iterations", I, 0}, {"Radius", F, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxGaussianBlur(b, k, s, v.GfxInt[0], v.GfxFloat[0]); }},
    {15, "UnSharpen", "UnSharpen",
     "0;15;UnSharpen;E:Radius:1:10:2:2;E:Amount:1:100:10:10",
     {{"Radius", I, 0}, {"Amount", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxUnSharpen(b, k, s, v.GfxInt[0], v.GfxInt[1]); }},
    {16, "Motion blur", "Motion blur",
     "0;16;Motion blur;A:Angle:22:22;E:Amount:1:100:10:10",
     {{"Angle", I, 0}, {"Amount", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxMotionBlur(b, k, s, v.GfxInt[0], v.GfxInt[1]); }},
    {17, "Sketch", "Sketch(QRT)",
     "0;17;Sketch(QRT);E:Level:1:255:90:90;A:Angle:28:28;E:Radius:1:20:5:5;E:Strength:0:100:50:50",
     {{"Level", I, 0}, {"Angle", I, 1}, {"Radius", I, 2}, {"Strength", I, 3}},
     [](View b, Scratch k, Source s, Values v) { GfxSketch(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3]); }},
    {18, "FilmStock(PaintNet)", "FilmStock",
     "0;18;FilmStock;E:ISO:32:1600:640:640",
     {{"ISO", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxFilmStock(b, k, s, v.GfxInt[0]); }},
    {19, "Selective blur", "Selective gaussian blur",
     "0;19;Selective gaussian blur;F:Radius:1:0,1:50:7,5:7,5;E:Threshold:1:100:8:8",
     {{"Threshold", I, 0}, {"Radius", F, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxSelectiveGaussian(b, k, s, v.GfxInt[0], v.GfxFloat[0]); }},
    {20, "Tiltshift blur (QRT)", "Tiltshift blur(QRT)",
     "0;20;Tiltshift blur(QRT);B:Low quality,Medium quality,High quality:0;E:Radius:1:250:15:15;A:Tilt:45:45;F:Length:2:0:1:0,5:0,5",
     {{"", I, 0}, {"Radius", I, 1}, {"Tilt", I, 2}, {"Length", F, 0}},
     // The list index 0..2 becomes the quality 1..3; a wild slot value must not overflow.
     [](View b, Scratch k, Source s, Values v) { GfxTiltShiftQRT(b, k, s, int(std::clamp<long long>(v.GfxInt[0] + 1LL, 1, 3)), v.GfxInt[1], v.GfxInt[2], v.GfxFloat[0]); }},
    {21, "Diffuse", "Diffuse",
     "0;21;Diffuse;E:Max retries:1:10:3:3;E:Max distance:3:255:10:10;E:Strength:1:50:10:10",
     {{"Max retries", I, 0}, {"Max distance", I, 1}, {"Strength", I, 2}},
     [](View b, Scratch k, Source s, Values v) { GfxDiffuse(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); },
     true},
    {22, "Histogram equalize", "HistogramEqualize",
     "0;22;HistogramEqualize;E:Strength:1:100:30:30",
     {{"Strength", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxHistogramEqualize(b, k, s, v.GfxInt[0]); }},
    {23, "Paint(QRT)", "Paint(QRT)",
     "0;23;Paint(QRT);A:Angle:30:30;E:Radius:1:20:9:9;E:Strength:1:100:50:50",
     {{"Angle", I, 0}, {"Radius", I, 1}, {"Strength", I, 2}},
     [](View b, Scratch k, Source s, Values v) { GfxPaint(b, k, s, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]); }},
    {24, "Cross blur", "Cross blur",
     "0;24;Cross blur;A:Angle:22:22;E:Amount:1:200:25:25",
     {{"Angle", I, 0}, {"Amount", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxCrossBlur(b, k, s, v.GfxInt[0], v.GfxInt[1]); }},
    {25, "Canny edge", "Canny",
     "0;25;Canny;F:Radius:1:0,1:15:5:5;E:LoThreshold:0:255:30:30;E:HiThreshold:0:255:60:60",
     {{"Radius", F, 0}, {"LoThreshold", I, 0}, {"HiThreshold", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxCanny(b, k, s, v.GfxFloat[0], v.GfxInt[0], v.GfxInt[1]); }},
    {26, "Clarity", "Clarity(QRT)",
     "0;26;Clarity(QRT);E:Amount:-100:100:0:0",
     {{"Amount", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxClarity(b, k, s, v.GfxInt[0]); }},
    {27, "Vignette", "Vignette",
     "0;27;Vignette;E:Amount:-100:100:0:0",
     {{"Amount", I, 0}},
     [](View b, Scratch k, Source s, Values v) { GfxVignette(b, k, s, v.GfxInt[0]); }},
    {28, "Exposure/Contrast", "Exposure/Contrast",
     "0;28;Exposure/Contrast;E:Exposure:-100:100:0:0;E:Contrast:-100:100:0:0",
     {{"Exposure", I, 0}, {"Contrast", I, 1}},
     [](View b, Scratch k, Source s, Values v) { GfxExposureContrast(b, k, s, v.GfxInt[0], v.GfxInt[1]); }},
};
// clang-format on
} // namespace effect_rows

// Follows the table by itself: rows 0 to 28 give 29. FindEffect and RunFilter use it as the
// exclusive upper limit for ids.
inline constexpr int kEffectCount = int(std::size(effect_rows::kEffects));
// The inclusive limit, 28 for the 29 rows. It is a valid id because every row's id equals its
// index.
inline constexpr int kLastEffectId = kEffectCount - 1;

// Every effect, indexed by id.
constexpr const auto& EffectCatalogue() {
    // Returns the array by reference, so its length stays part of the type and a range-for works
    // on the result. Indexing it does no range check: compare an id with 0 and kEffectCount first,
    // as RunFilter does.
    return effect_rows::kEffects;
}

// The id of the effect with this definition name; a name that is not in the table does not compile
// where a constant is needed.
constexpr int EffectId(std::string_view definitionName) {
    // The comparison is exact and ignores the list text, unlike FindEffect: "Canny" gives 25,
    // while "canny" and "Canny edge" end in the throw below.
    for (const TEffectInfo& e : effect_rows::kEffects)
        if (definitionName == e.DefinitionName) return e.Id;
    // In a call evaluated at run time an unknown name raises this exception. Use FindEffect for
    // names that come from outside, as it answers null instead.
    throw std::invalid_argument("no effect has this definition name");
}

// Finds an effect by id, list text or definition name, case-insensitively.
const TEffectInfo* FindEffect(std::string_view key);

} // namespace rovidiro
