// The effect catalogue: every effect described once. A row names the effect's filter, its list
// text, its built-in definition string and, in the order of the filter's arguments after the source
// picture, the definition items that the filter takes (by caption; "" is the drop-down list).
// Everything else is read from these at compile time: the id and the definition name from the
// definition's head, each argument's slot from the definition's slot walk, and the call that unpacks
// the parameter record into the filter's arguments from the filter's signature. A row whose items,
// captions or argument types disagree does not compile. The effect count, the list entries, the
// ranges in messages and the ids that tests use all come from this table.
//
// Adding an effect: README.md, "Adding an effect".
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_filter_context.h"
#include "engine/gfx_types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace rovidiro {

// The filters, one per effect, in their family files; the arguments after the source picture are
// the ones that the effect's row names, in the same order.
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

// How the items of a definition string feed the parameter record. The parser (engine/definitions.h)
// and the compile-time reading of the rows below both walk the items by these.
enum class SlotClass { None, Int, Float, Bool, Color, Radio };
inline constexpr std::size_t kSlotClassCount = 6;

// Least number of sub-fields (letter included) of an item kind; 0 for an unknown kind.
constexpr int MinSubFields(char kind) {
    switch (kind) {
    case 'L':
    case 'Z':
    case 'S': return 2;
    case 'B':
    case 'C':
    case 'R': return 3;
    case 'A': return 4;
    case 'E': return 6;
    case 'F': return 7;
    default: return 0;
    }
}

// Edits, angles and drop-down lists feed integers; labels and spacers feed nothing.
constexpr SlotClass SlotClassOf(char kind) {
    switch (kind) {
    case 'E':
    case 'A':
    case 'B': return SlotClass::Int;
    case 'F': return SlotClass::Float;
    case 'C': return SlotClass::Bool;
    case 'Z': return SlotClass::Color;
    case 'R': return SlotClass::Radio;
    default: return SlotClass::None;
    }
}

// The record's slots of a class; items beyond them are built without a slot. The radio buttons share
// one choice, however many there are.
constexpr int SlotCapacity(SlotClass slot) {
    switch (slot) {
    case SlotClass::Int: return int(std::tuple_size_v<decltype(TGfxValues::GfxInt)>);
    case SlotClass::Float: return int(std::tuple_size_v<decltype(TGfxValues::GfxFloat)>);
    case SlotClass::Bool: return int(std::tuple_size_v<decltype(TGfxValues::GfxBool)>);
    case SlotClass::Color: return int(std::tuple_size_v<decltype(TGfxValues::GfxColors)>);
    case SlotClass::Radio: return std::numeric_limits<int>::max();
    case SlotClass::None: break;
    }
    return 0;
}

enum class ArgRead {
    Value,   // the slot's value, converted to the argument's type
    Ordinal, // a drop-down list's choice counted from 1 and kept within the list's entries
};

// One argument of a filter. A row names the item by its caption; the rest is read from the
// definition when the catalogue is built.
struct TEffectArg {
    const char* Caption = ""; // the label of the item in the definition ("" for a drop-down list)
    ArgRead Read = ArgRead::Value;
    SlotClass Kind = SlotClass::None;
    int Slot = 0;
    int Entries = 0; // of a drop-down list

    constexpr TEffectArg() = default;
    // Not explicit: a row lists its arguments as bare captions.
    constexpr TEffectArg(const char* caption, ArgRead read = ArgRead::Value) : Caption(caption), Read(read) {}
};

constexpr TEffectArg Ordinal(const char* caption) {
    return {caption, ArgRead::Ordinal};
}

// The arguments of a filter, in a fixed-capacity list so that the table is a compile-time constant.
class TEffectArgs {
  public:
    static constexpr std::size_t kCapacity = 8;
    constexpr TEffectArgs(std::initializer_list<TEffectArg> args) : size_(args.size()) {
        if (args.size() > kCapacity) throw std::length_error("too many effect arguments");
        std::copy(args.begin(), args.end(), items_.begin());
    }
    constexpr std::size_t size() const { return size_; }
    constexpr const TEffectArg* begin() const { return items_.data(); }
    constexpr const TEffectArg* end() const { return items_.data() + size_; }
    constexpr TEffectArg* begin() { return items_.data(); }
    constexpr TEffectArg* end() { return items_.data() + size_; }
    constexpr const TEffectArg& operator[](std::size_t i) const { return items_[i]; }
    constexpr const TEffectArg& back() const { return items_[size_ - 1]; }

  private:
    std::array<TEffectArg, kCapacity> items_{};
    std::size_t size_ = 0;
};

// A row as it is written: the filter, the list text, the built-in definition string, the items the
// filter takes, and whether it draws from the run's seed.
template <typename... Params> struct TEffectRow {
    void (*Filter)(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, Params... args);
    const char* ListText;
    const char* Definition;
    TEffectArgs Args;
    bool Random = false;

    static constexpr std::size_t kArgumentCount = sizeof...(Params);
    template <std::size_t P> using Parameter = std::tuple_element_t<P, std::tuple<Params...>>;
};

// Spelled out for the compilers without deduction from aggregate initialisers (clang before 17, which
// builds the fuzzers).
template <typename... Params>
TEffectRow(void (*)(const TGfxBlockView&, TGfxScratch&, const Bitmap24&, Params...), const char*, const char*,
           TEffectArgs) -> TEffectRow<Params...>;
template <typename... Params>
TEffectRow(void (*)(const TGfxBlockView&, TGfxScratch&, const Bitmap24&, Params...), const char*, const char*,
           TEffectArgs, bool) -> TEffectRow<Params...>;

using TFilterCall = void (*)(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src,
                             const TGfxValues& values);

// An effect as the program uses it, built from its row.
struct TEffectInfo {
    int Id;
    const char* ListText;
    const char* DefinitionName;
    const char* Definition; // the built-in definition string
    TEffectArgs Args;       // with the slots filled in
    // A lambda without captures converts to this plain function pointer, which keeps the table a
    // compile-time constant. Apart from the quality in row 20, the calls pass slot values on
    // without limiting them, and RunFilter checks only the id, so a value outside the definition's
    // range reaches the filter.
    TFilterCall Run;
    bool Random = false; // the filter draws from the run's seed: reproducing it needs the seed
};

// The compile-time reading of a row. A throw here stops the compilation at the row that is wrong,
// with the reason in the thrown message.
namespace row_reading {

constexpr std::size_t FieldCount(std::string_view text, char separator) {
    return std::size_t(std::count(text.begin(), text.end(), separator)) + 1;
}

// Field n of the text split at the separator; "" past the last.
constexpr std::string_view Field(std::string_view text, char separator, std::size_t n) {
    for (; n > 0; --n) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) return {};
        text.remove_prefix(at + 1);
    }
    return text.substr(0, text.find(separator));
}

constexpr char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The parser trims the whole text and breaks it at line ends too; a built-in definition that needs
// neither reads the same here.
constexpr void CheckPlainLine(std::string_view definition) {
    for (std::size_t i = 0; i < definition.size(); ++i) {
        const bool atEdge = i == 0 || i + 1 == definition.size();
        if (static_cast<unsigned char>(definition[i]) < ' ' || (atEdge && definition[i] == ' '))
            throw std::invalid_argument("a built-in definition is one line without surrounding blanks");
    }
}

// The id and name fields of a definition string ("category;id;name;items...").
struct TDefinitionHead {
    int Id = -1;
    std::string_view Name;
};

constexpr TDefinitionHead HeadOf(std::string_view definition) {
    CheckPlainLine(definition);
    const std::string_view id = Field(definition, ';', 1);
    if (FieldCount(definition, ';') < 3 || id.empty())
        throw std::invalid_argument("a definition starts with its category, its id and its name");
    TDefinitionHead head{0, Field(definition, ';', 2)};
    for (char c : id) {
        if (c < '0' || c > '9') throw std::invalid_argument("a definition's id is a number");
        head.Id = head.Id * 10 + (c - '0');
    }
    return head;
}

// The name as a text of its own, since the definition does not end after it.
template <std::size_t N> constexpr std::array<char, N + 1> Terminated(std::string_view name) {
    std::array<char, N + 1> text{};
    std::copy(name.begin(), name.end(), text.begin());
    return text;
}

// The arguments with each one's slot: every item of the definition is built and feeds exactly one
// argument, and every argument names exactly one item.
constexpr TEffectArgs ReadArgs(std::string_view definition, TEffectArgs args) {
    struct TItem {
        std::string_view Caption;
        SlotClass Kind = SlotClass::None;
        int Slot = 0, Entries = 0;
        bool Taken = false;
    };
    CheckPlainLine(definition);
    constexpr std::size_t kMaxItems = 32;
    std::array<TItem, kMaxItems> items{};
    std::size_t count = 0;
    std::array<int, kSlotClassCount> used{};
    for (std::size_t f = 3; f < FieldCount(definition, ';'); ++f) {
        const std::string_view item = Field(definition, ';', f);
        const char kind = Upper(item.empty() ? '\0' : item[0]);
        if (MinSubFields(kind) == 0 || FieldCount(item, ':') < std::size_t(MinSubFields(kind)))
            throw std::invalid_argument("every item of a built-in definition is one that the panel builds");
        const SlotClass slot = SlotClassOf(kind);
        if (slot == SlotClass::None) continue;
        if (slot != SlotClass::Int && slot != SlotClass::Float && slot != SlotClass::Bool)
            throw std::invalid_argument("no filter takes colours or radio buttons yet");
        const int index = used[std::size_t(slot)]++;
        if (index >= SlotCapacity(slot))
            throw std::invalid_argument("more items of a kind than the record has slots");
        if (count == kMaxItems) throw std::length_error("too many items in a definition");
        const std::string_view second = Field(item, ':', 1);
        items[count++] = kind == 'B' ? TItem{"", slot, index, int(FieldCount(second, ','))}
                                     : TItem{second, slot, index, 0};
    }
    for (TEffectArg& arg : args) {
        const std::string_view caption = arg.Caption;
        TItem* match = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            if (items[i].Caption != caption) continue;
            if (match) throw std::invalid_argument("two items of the definition have this caption");
            match = &items[i];
        }
        if (!match) throw std::invalid_argument("no item of the definition has this caption");
        if (match->Taken) throw std::invalid_argument("two arguments take the same item");
        match->Taken = true;
        arg.Kind = match->Kind;
        arg.Slot = match->Slot;
        arg.Entries = match->Entries;
        if (arg.Read == ArgRead::Ordinal && arg.Entries == 0)
            throw std::invalid_argument("only a drop-down list has an ordinal");
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!items[i].Taken) throw std::invalid_argument("an item of the definition feeds no argument");
    return args;
}

// One argument's value from the record. A check box feeds a bool, a float item a float, an integer
// item any other number type (a list's index may be a byte, an angle a float).
template <typename T, SlotClass Kind, int Slot, ArgRead Read, int Entries>
T ArgValue(const TGfxValues& values) {
    constexpr std::size_t at = std::size_t(Slot);
    if constexpr (Kind == SlotClass::Bool) {
        static_assert(std::is_same_v<T, bool>, "a check box feeds a bool argument");
        return values.GfxBool[at];
    } else if constexpr (Kind == SlotClass::Float) {
        static_assert(std::is_same_v<T, float>, "a float item feeds a float argument");
        return values.GfxFloat[at];
    } else if constexpr (Read == ArgRead::Ordinal) {
        static_assert(std::is_same_v<T, int>, "a list's ordinal feeds an int argument");
        // Wide, so that a wild slot value cannot overflow.
        return int(std::clamp<long long>(values.GfxInt[at] + 1LL, 1, Entries));
    } else {
        static_assert(Kind == SlotClass::Int && std::is_arithmetic_v<T> && !std::is_same_v<T, bool>,
                      "an integer item feeds a number argument");
        return static_cast<T>(values.GfxInt[at]);
    }
}

} // namespace row_reading

// Row I of the table Rows, read: its head, its arguments with their slots, and its call.
template <const auto& Rows, std::size_t I> struct TReadRow {
    static constexpr const auto& Row = std::get<I>(Rows);
    using TRow = std::remove_cvref_t<decltype(Row)>;
    static constexpr row_reading::TDefinitionHead Head = row_reading::HeadOf(Row.Definition);
    static constexpr auto Name = row_reading::Terminated<Head.Name.size()>(Head.Name);
    static constexpr TEffectArgs Args = row_reading::ReadArgs(Row.Definition, Row.Args);
    static_assert(Args.size() == TRow::kArgumentCount,
                  "a row names as many items as its filter takes arguments after the source picture");

    static void Run(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src,
                    const TGfxValues& values) {
        Call(view, scratch, src, values, std::make_index_sequence<TRow::kArgumentCount>{});
    }

    template <std::size_t... P>
    static void Call(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src,
                     const TGfxValues& values, std::index_sequence<P...>) {
        constexpr auto filter = Row.Filter;
        filter(view, scratch, src,
               row_reading::ArgValue<typename TRow::template Parameter<P>, Args[P].Kind, Args[P].Slot,
                                     Args[P].Read, Args[P].Entries>(values)...);
    }

    static constexpr TEffectInfo Info() {
        return {Head.Id, Row.ListText, Name.data(), Row.Definition, Args, &Run, Row.Random};
    }
};

template <const auto& Rows, std::size_t... I> constexpr auto ReadRows(std::index_sequence<I...>) {
    return std::array<TEffectInfo, sizeof...(I)>{TReadRow<Rows, I>::Info()...};
}

// Every effect of a table of rows, indexed by place.
template <const auto& Rows> constexpr auto ReadRows() {
    return ReadRows<Rows>(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(Rows)>>>{});
}

namespace effect_rows {
inline constexpr bool kDrawsFromTheSeed = true;

// Ids are kept in settings, presets and recipes, so a row's id stays written in its definition and a
// row stands at the place of its id.
// clang-format off
inline constexpr std::tuple kRows{
    TEffectRow{GfxMedian, "Median",
               "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:1:100:10:10;E:Percentil:0:100:50:50",
               {"", "Radius", "Percentil"}},
    TEffectRow{GfxBoxBlur, "BoxBlur",
               "0;1;BoxBlur;E:Radius:1:250:10:10;E:Iterations:1:10:3:3",
               {"Radius", "Iterations"}},
    TEffectRow{GfxShadowHighlights, "Shadow/Highlights",
               "0;2;ShadowHighlights;C:Use value in HSV:1;S:10;E:Highlight:-100:100:0:0;E:Shadow:-100:100:0:0;S:16;E:Whites:-100:100:0:0;E:Blacks:-100:100:0:0",
               {"Highlight", "Shadow", "Whites", "Blacks", "Use value in HSV"}},
    TEffectRow{GfxZoomBlur, "ZoomBlur (PaintNet)",
               "0;3;Zoom blur(PaintNET);B:Quality = Low,Quality = Medium,Quality = High:2;E:Strength:0:100:20:20;F:Origin X:2:-1:1:0:0;F:Origin Y:2:-1:1:0:0",
               {"Strength", "Origin X", "Origin Y", ""}},
    TEffectRow{GfxColorHalftone, "Color halftone",
               "0;4;Color halftone;F:Radius:1:2:30:2,5:2,5;S:10;A:Cyan:108:108;A:Magenta:162:162;A:Yellow:90:90",
               {"Radius", "Cyan", "Magenta", "Yellow"}},
    TEffectRow{GfxTiltShift, "Tiltshift blur (PaintNet)",
               "0;5;Tiltshift blur;E:Radius:1:100:15:15;A:Angle:45:45;F:Length:2:0:1:0,5:0,5",
               {"Radius", "Angle", "Length"}},
    TEffectRow{GfxOilPaint, "Oilpaint",
               "0;6;Oil paint;E:Radius:1:10:3:3;E:Levels:0:250:20:20",
               {"Radius", "Levels"}},
    TEffectRow{GfxGlassTiles, "Glass tiles",
               "0;7;Glass tiles;A:Angle:45:45;E:Square size:2:800:50:50;E:Curvature:-20:20:0:0",
               {"Angle", "Square size", "Curvature"}},
    TEffectRow{GfxSepia, "Sepia",
               "0;8;Sepia;E:Strength:1:100:50:50",
               {"Strength"}},
    TEffectRow{GfxHybridMedian, "Hybrid median",
               "0;9;Hybrid median;E:Level:1:7:2:2",
               {"Level"}},
    TEffectRow{GfxAdjustColor, "Adjust color",
               "0;10;Adjust color;E:Brightness:-100:100:0:0;E:Contrast:-100:100:0:0;E:Saturation:-100:100:0:0",
               {"Brightness", "Contrast", "Saturation"}},
    TEffectRow{GfxPointBlur, "PointBlur",
               "0;11;Point blur(PaintNET);E:Quality:1:5:3:3;E:Length:1:300:20:20;F:Origin X:2:-1:1:0:0;F:Origin Y:2:-1:1:0:0",
               {"Quality", "Length", "Origin X", "Origin Y"}},
    TEffectRow{GfxSharpen, "Sharpen",
               "0;12;Sharpen;E:Strength:1:20:5:5",
               {"Strength"}},
    TEffectRow{GfxKaleidoscope, "Kalediscope",
               "0;13;Kalediscope;E:Mirors:1:16:3:3;A:Primary:0:0;A:Secondary:0:0;E:Radius:1:100:100:100",
               {"Mirors", "Primary", "Secondary", "Radius"}},
    TEffectRow{GfxGaussianBlur, "Gaussian blur (IIR)",
               "0;14;Gaussian blur (IIR);F:Radius:1:0,1:250:7,5:7,5;E:Iterations:1:4:2:2",
               {"Iterations", "Radius"}},
    TEffectRow{GfxUnSharpen, "UnSharpen",
               "0;15;UnSharpen;E:Radius:1:10:2:2;E:Amount:1:100:10:10",
               {"Radius", "Amount"}},
    TEffectRow{GfxMotionBlur, "Motion blur",
               "0;16;Motion blur;A:Angle:22:22;E:Amount:1:100:10:10",
               {"Angle", "Amount"}},
    TEffectRow{GfxSketch, "Sketch",
               "0;17;Sketch(QRT);E:Level:1:255:90:90;A:Angle:28:28;E:Radius:1:20:5:5;E:Strength:0:100:50:50",
               {"Level", "Angle", "Radius", "Strength"}},
    TEffectRow{GfxFilmStock, "FilmStock(PaintNet)",
               "0;18;FilmStock;E:ISO:32:1600:640:640",
               {"ISO"}},
    TEffectRow{GfxSelectiveGaussian, "Selective blur",
               "0;19;Selective gaussian blur;F:Radius:1:0,1:50:7,5:7,5;E:Threshold:1:100:8:8",
               {"Threshold", "Radius"}},
    // The list index 0..2 is the quality 1..3.
    TEffectRow{GfxTiltShiftQRT, "Tiltshift blur (QRT)",
               "0;20;Tiltshift blur(QRT);B:Low quality,Medium quality,High quality:0;E:Radius:1:250:15:15;A:Tilt:45:45;F:Length:2:0:1:0,5:0,5",
               {Ordinal(""), "Radius", "Tilt", "Length"}},
    TEffectRow{GfxDiffuse, "Diffuse",
               "0;21;Diffuse;E:Max retries:1:10:3:3;E:Max distance:3:255:10:10;E:Strength:1:50:10:10",
               {"Max retries", "Max distance", "Strength"}, kDrawsFromTheSeed},
    TEffectRow{GfxHistogramEqualize, "Histogram equalize",
               "0;22;HistogramEqualize;E:Strength:1:100:30:30",
               {"Strength"}},
    TEffectRow{GfxPaint, "Paint(QRT)",
               "0;23;Paint(QRT);A:Angle:30:30;E:Radius:1:20:9:9;E:Strength:1:100:50:50",
               {"Angle", "Radius", "Strength"}},
    TEffectRow{GfxCrossBlur, "Cross blur",
               "0;24;Cross blur;A:Angle:22:22;E:Amount:1:200:25:25",
               {"Angle", "Amount"}},
    TEffectRow{GfxCanny, "Canny edge",
               "0;25;Canny;F:Radius:1:0,1:15:5:5;E:LoThreshold:0:255:30:30;E:HiThreshold:0:255:60:60",
               {"Radius", "LoThreshold", "HiThreshold"}},
    TEffectRow{GfxClarity, "Clarity",
               "0;26;Clarity(QRT);E:Amount:-100:100:0:0",
               {"Amount"}},
    TEffectRow{GfxVignette, "Vignette",
               "0;27;Vignette;E:Amount:-100:100:0:0",
               {"Amount"}},
    TEffectRow{GfxExposureContrast, "Exposure/Contrast",
               "0;28;Exposure/Contrast;E:Exposure:-100:100:0:0;E:Contrast:-100:100:0:0",
               {"Exposure", "Contrast"}},
};
// clang-format on

inline constexpr auto kEffects = ReadRows<kRows>();

constexpr bool EveryRowStandsAtItsId() {
    for (std::size_t i = 0; i < kEffects.size(); ++i)
        if (kEffects[i].Id != int(i)) return false;
    return true;
}
static_assert(EveryRowStandsAtItsId(), "every row's definition carries the id of its place in the table");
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
