// Arbitrary text as an effect definition: parse, slot walk, values, write-back and reparse, on both
// decimal separators; and the number readers and writers on every sub-field.
#include "engine/definitions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace rovidiro;

namespace {

// The abort is what the fuzzer records as a crash, together with the input. detail need not end in
// a null byte, hence the explicit length.
[[noreturn]] void Fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "invariant broken: %s [%.*s]\n", what, int(detail.size()), detail.data());
    std::abort();
}

void Check(bool ok, const char* what, std::string_view detail) {
    if (!ok) Fail(what, detail);
}

// Strips spaces and control characters. The cast matters where char is signed: bytes from 0x80 up
// would be negative there and count as blanks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal integer with one optional sign, that fits an int.
std::optional<int> ReadInt(std::string_view s) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) negative = s[0] == '-', s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        // Lets 2147483648 through so that -2147483648 can still be read; without the minus sign
        // the check after the loop refuses it. Stopping here also keeps v far from overflowing on
        // long digit strings.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return std::nullopt;
    return int(v);
}

// One optional sign, digits with at most one decimal separator, an optional exponent; finite.
// `underflow` is set for a number too small for a normal double, which either reading may refuse.
std::optional<double> ReadFloat(std::string_view s, char sep, bool& underflow) {
    underflow = false;
    s = Trim(s);
    std::string c;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        // sep, ',' and '.' are each taken as the separator and written as '.' for strtod. A second
        // one ends the loop, so "1,5.2" stops before ".2" and is refused by the length check
        // below.
        if (IsDigit(s[i]))
            c += s[i], ++digits;
        else if (!point && (s[i] == sep || s[i] == ',' || s[i] == '.'))
            c += '.', point = true;
        else
            break;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        c += s[i++];
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
        int expDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) c += s[i], ++expDigits;
        // strtod would read "1e" as 1 and ignore the rest, so an exponent without digits is
        // refused here.
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    const double v = std::strtod(c.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    // An overflow was refused above as infinite, so ERANGE on a finite value can only mean one too
    // small.
    underflow = errno == ERANGE;
    return v;
}

// Compares the engine's number readers with the independent ones above, then checks that written
// numbers and colours read back.
void CheckNumbers(std::string_view s, char sep, int decimals) {
    const std::optional<int> i = ParseInt(s);
    const std::optional<int> ri = ReadInt(s);
    Check(i.has_value() == ri.has_value() && (!i || *i == *ri), "ParseInt", s);

    const std::optional<double> f = ParseFloat(s, sep);
    bool underflow = false;
    const std::optional<double> rf = ReadFloat(s, sep, underflow);
    // Accepting a malformed number is a failure even on underflow; the value and a refusal are
    // judged only without it, since either answer is allowed there.
    Check(!f || rf, "ParseFloat accepts a malformed number", s);
    if (f && rf && !underflow) Check(*f == *rf, "ParseFloat value", s);
    if (rf && !underflow) Check(f.has_value(), "ParseFloat refuses a number", s);

    if (f) {
        const std::string text = FormatFloat(*f, decimals, sep);
        const std::optional<double> back = ParseFloat(text, sep);
        Check(back.has_value(), "FormatFloat writes what ParseFloat cannot read", text);
        const int d = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
        // Half a unit of the last decimal, plus a share that grows with the value. For 1000000
        // with 2 decimals that is 0.005 + 0.05, about 0.055.
        const double tolerance = 0.5 * std::pow(10.0, -d) + std::fabs(*f) * 5.000001e-8;
        Check(std::fabs(*back - *f) <= tolerance, "FormatFloat changes the value", text);
    }

    const TColor c = HexToColor(s);
    Check(c < (1u << 24), "HexToColor beyond 24 bits", s);
    // The trip goes from value to text and back, because s can be any text and need not match what
    // ColorToHex writes.
    Check(HexToColor(ColorToHex(c)) == c, "colour hex round trip", s);
}

// What WalkSlots returned for one definition. The SubFields pointers lead into that definition's
// Items, so it must outlive the Walk.
struct Walk {
    std::vector<TDefinitionItem> items;
    int unknown = 0;
};

// Works out again, from the sub-fields alone, which items should be built and which slot each
// should get, and compares that in order with the result of WalkSlots.
void CheckWalk(const TDefinition& def, const Walk& w, std::string_view text) {
    int next[6] = {};
    std::size_t at = 0;
    int shortItems = 0, unknown = 0;
    for (const auto& sub : def.Items) {
        // A minimum of 0 stands for an unknown kind, which is counted but not built; a known kind
        // with too few sub-fields is passed over as well.
        const int least = MinSubFields(ItemKind(sub));
        if (least == 0) {
            ++unknown;
            continue;
        }
        if (int(sub.size()) < least) {
            ++shortItems;
            continue;
        }
        Check(at < w.items.size() && w.items[at].SubFields == &sub, "an item long enough is not built", text);
        const TDefinitionItem& item = w.items[at++];
        Check(item.Kind == ItemKind(sub), "built kind", text);
        const char k = item.Kind;
        const SlotClass want = k == 'E' || k == 'A' || k == 'B' ? SlotClass::Int
                               : k == 'F'                       ? SlotClass::Float
                               : k == 'C'                       ? SlotClass::Bool
                               : k == 'Z'                       ? SlotClass::Color
                               : k == 'R'                       ? SlotClass::Radio
                                                                : SlotClass::None;
        if (want == SlotClass::None) {
            Check(item.Slot == SlotClass::None, "a label or spacer has a slot", text);
            continue;
        }
        // Counted per slot class, so E, A and B items share one sequence: E, B, A get 0, 1, 2. The
        // count goes on past the capacity, so an eleventh integer item has index 10 but no slot.
        const int index = next[int(want)]++;
        Check(item.Index == index, "slot numbering", text);
        const int capacity = want == SlotClass::Bool ? 12 : want == SlotClass::Radio ? 1 << 30 : 10;
        Check(item.Slot == (index < capacity ? want : SlotClass::None), "slot class or capacity", text);
    }
    Check(at == w.items.size(), "extra built items", text);
    Check(unknown == w.unknown, "unknown kinds counted", text);
    (void)shortItems;
}

// Position of the sub-field that holds an item's value, the one place where a write-back may
// change the text; -1 for kinds without a value.
int ValueAt(char kind) {
    switch (kind) {
    case 'Z': return 1;
    case 'B':
    case 'C':
    case 'R': return 2;
    case 'A': return 2;
    case 'E': return 4;
    case 'F': return 5;
    default: return -1;
    }
}

void CheckText(std::string_view text, char sep) {
    const TDefinition def = ParseDefinition(text);
    Walk w;
    w.items = WalkSlots(def, &w.unknown);
    CheckWalk(def, w, text);

    const TGfxValues values = ValuesFromDefinition(text, sep);
    (void)DefaultsFromDefinition(text, sep);
    Check(values.GfxId == def.Id, "GfxId", text);
    bool floats = false;
    for (const TDefinitionItem& item : w.items) {
        const auto& sub = *item.SubFields;
        if (item.Slot == SlotClass::Int && item.Kind == 'E') {
            const int lo = IntOr(sub[2], 0), hi = IntOr(sub[3], 100),
                      v = values.GfxInt[std::size_t(item.Index)];
            // The bounds come from the text and may be reversed; then no value could satisfy both,
            // so nothing is checked.
            if (lo <= hi) Check(v >= lo && v <= hi, "an integer slider's value out of its range", text);
        }
        if (item.Slot == SlotClass::Int && item.Kind == 'A') {
            const int v = values.GfxInt[std::size_t(item.Index)];
            Check(v >= -180 && v <= 180, "an angle out of range", text);
        }
        if (item.Slot == SlotClass::Float) floats = true;
    }

    // Write-back keeps the structure and every sub-field but the values; the values read back.
    const std::string back = WriteBackDefinition(text, values, sep);
    const TDefinition again = ParseDefinition(back);
    Check(again.Category == def.Category && again.Id == def.Id && again.Name == def.Name, "head fields",
          back);
    Check(again.Items.size() == def.Items.size(), "write-back changes the number of items", back);
    for (std::size_t i = 0; i < def.Items.size(); ++i) {
        const auto& a = def.Items[i];
        const auto& b = again.Items[i];
        Check(a.size() == b.size(), "write-back changes the number of sub-fields", back);
        // Matched by address, since two items may have equal text. An item without a slot gets -1
        // below, so each of its sub-fields must come back unchanged.
        const bool built = std::any_of(w.items.begin(), w.items.end(), [&](const TDefinitionItem& t) {
            return t.SubFields == &a && t.Slot != SlotClass::None;
        });
        const int value = built ? ValueAt(ItemKind(a)) : -1;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (int(k) != value)
                Check(a[k] == b[k], "write-back changes a sub-field that is not a value", back);
    }
    const TGfxValues reread = ValuesFromDefinition(back, sep);
    // GfxFloat is left out because writing a float as text may round it. For the same reason the
    // second write-back is compared only when no float slot was seen.
    Check(reread.GfxId == values.GfxId && reread.GfxInt == values.GfxInt &&
              reread.GfxBool == values.GfxBool && reread.GfxColors == values.GfxColors &&
              reread.GfxRadio == values.GfxRadio,
          "values read back differ", back);
    if (!floats) Check(WriteBackDefinition(back, reread, sep) == back, "a second write-back differs", back);
}

} // namespace

// The text as stored settings of a built-in effect: what is adopted meets the built-in's ranges and
// adopts to itself.
void CheckAdopted(std::string_view text, char sep, int id) {
    // Takes the built-in definition as the frame and the fuzzed text as the source of values.
    // Adopting the result once more must change no integer, float or boolean.
    const std::string builtIn = FxDefinitions[std::size_t(id)];
    const std::string adopted = AdoptDefinitionValues(builtIn, text, sep);
    const TGfxValues v = ValuesFromDefinition(adopted, sep);
    const TGfxValues again = ValuesFromDefinition(AdoptDefinitionValues(builtIn, adopted, sep), sep);
    Check(again.GfxInt == v.GfxInt && again.GfxFloat == v.GfxFloat && again.GfxBool == v.GfxBool,
          "adopting the adopted keeps its values", adopted);
    for (const TParameter& p : EffectParameters(id)) {
        // The slot number is the digits in the name, so "float3" gives 3. The name must contain a
        // digit, or the offset would be npos.
        const int slot = std::atoi(p.SlotName.c_str() + p.SlotName.find_first_of("0123456789"));
        const double value = p.SlotName.rfind("float", 0) == 0  ? double(v.GfxFloat[std::size_t(slot)])
                             : p.SlotName.rfind("bool", 0) == 0 ? double(v.GfxBool[std::size_t(slot)])
                                                                : double(v.GfxInt[std::size_t(slot)]);
        // A default may lie outside Min..Max, so the bounds are widened to include it; 1e-4 leaves
        // room for float rounding.
        Check(value >= std::min(p.Min, p.Default) - 1e-4 && value <= std::max(p.Max, p.Default) + 1e-4,
              "adopted value within the built-in range", adopted);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0; // longer texts find nothing new, only slow the run
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char sep : {',', '.'}) CheckText(text, sep);
    // The separator and the effect id follow from the size alone, so an input replays the same
    // way, and the remainder keeps the id below kEffectCount.
    CheckAdopted(text, size % 2 ? ',' : '.', int(size % kEffectCount));
    // The number readers on the whole text and on every sub-field, on one separator per input.
    const char sep = size % 2 ? ',' : '.';
    // Runs from -1 to 19, one step beyond each end of the 0..18 that CheckNumbers clamps to: size
    // 21 gives -1, size 20 gives 19.
    const int decimals = int(size % 21) - 1;
    CheckNumbers(text, sep, decimals);
    // Binding the range to a member of the temporary definition keeps the whole definition alive
    // until the loop ends.
    for (const auto& item : ParseDefinition(text).Items)
        for (const std::string& sub : item) CheckNumbers(sub, sep, decimals);
    return 0;
}
