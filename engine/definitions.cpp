/*
 * Reads effect definition texts into items and parameter records, and writes records back into the
 * texts. A text is cut at ';' into fields and each item field at ':' into sub-fields; WalkSlots
 * then gives the items their slots by counting within each slot class. Reading, writing back,
 * adopting stored values and listing parameters all go through that one walk, so they agree on
 * which item owns which slot. The number parsers report failure as nullopt, and the callers choose
 * the fallback.
 */
#include "engine/definitions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rovidiro {

namespace {
constexpr std::array<const char*, kEffectCount> BuiltInDefinitions() {
    std::array<const char*, kEffectCount> texts{};
    for (int id = 0; id < kEffectCount; ++id) texts[std::size_t(id)] = EffectCatalogue()[id].Definition;
    return texts;
}
} // namespace

const std::array<const char*, kEffectCount> FxDefinitions = BuiltInDefinitions();

namespace {

bool IsBlankOrControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
    // letters would be trimmed as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

std::string Join(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::vector<std::string> SplitFields(std::string_view text, char separator) {
    std::string s(TrimView(text));
    // The separator becomes a line break; the text is then read line by line.
    std::vector<std::string> lines;
    // An empty text gives no fields, not one empty field. Otherwise empty fields are kept so that
    // positions hold: "a;;b" gives three fields and "a;" gives two.
    if (s.empty()) return lines;
    std::string line;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == separator || c == '\n' || c == '\r') {
            // CR LF is one break; counting it twice would add an empty field and shift every later
            // position.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

TDefinition ParseDefinition(std::string_view text) {
    TDefinition def;
    std::vector<std::string> fields = SplitFields(text, ';');
    if (fields.size() > 0) def.Category = fields[0];
    if (fields.size() > 1) def.Id = IntOr(fields[1], 0);
    if (fields.size() > 2) def.Name = fields[2];
    // Items start at field 3, and an empty field still adds an empty item, so item i always
    // belongs to field i + 3. WriteBackDefinition uses the same offset.
    for (std::size_t i = 3; i < fields.size(); ++i) def.Items.push_back(SplitFields(fields[i], ':'));
    return def;
}

char ItemKind(const std::vector<std::string>& item) {
    if (item.empty() || item[0].empty()) return '\0';
    return char(std::toupper(static_cast<unsigned char>(item[0][0])));
}

std::optional<int> ParseInt(std::string_view text) {
    text = TrimView(text);
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand. Without the
    // check that follows, "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt; // one sign only
    }
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end test is what rejects
    // "12a". The error code covers text without digits and values that do not fit an int.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::optional<double> ParseFloat(std::string_view text, char decimalSeparator) {
    text = TrimView(text);
    std::string s;
    int separators = 0;
    for (char c : text) {
        // Each accepted mark becomes the point that from_chars expects, and the marks are counted:
        // "1,5" reads as 1.5, while "1.234,5" has two and is refused, so grouped thousands are
        // never misread.
        if (c == decimalSeparator || c == ',' || c == '.') {
            s += '.';
            ++separators;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == 'e' ||
                   c == 'E') {
            s += c;
        } else {
            // Refusing other letters here also keeps out "inf" and "nan", which from_chars would
            // accept.
            return std::nullopt;
        }
    }
    if (separators > 1 || s.empty()) return std::nullopt;
    if (s.front() == '+') {
        s.erase(0, 1);
        if (!s.empty() && s.front() == '-') return std::nullopt; // one sign only
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large or too small for a double also ends here as nullopt.
    // ParseNumberSaturating builds on that and sorts out the two cases afterwards.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {

// The decimal exponent of the number's first significant digit: 0 for 1.5, 2 for 150, -1 for 0.5.
// Only for numbers whose syntax ParseFloat accepts; nullopt for a zero.
std::optional<long long> LeadingDigitExponent(std::string_view text) {
    // Example: "0,05e3" has exponent 3 and no significant digit before the mark; in the fraction
    // "05" the first one is at index 1, so the result is 3 - 2 = 1, as for 50.
    const std::size_t e = text.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        // The cap keeps an exponent of any length from overflowing the accumulator; 1,000,000,000
        // is already far outside what a double can hold.
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find_first_of(".,");
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
    // Only the digits after the first significant one count, so a sign or leading zeros make no
    // difference: "-0150" gives 2.
    if (const std::size_t first = whole.find_first_of("123456789"); first != std::string_view::npos)
        return exponent + static_cast<long long>(whole.size() - first - 1);
    if (const std::size_t first = fraction.find_first_of("123456789"); first != std::string_view::npos)
        return exponent - static_cast<long long>(first + 1);
    return std::nullopt;
}

} // namespace

std::optional<double> ParseNumberSaturating(std::string_view text) {
    if (const std::optional<double> v = ParseFloat(text, '.')) return v;
    text = TrimView(text);
    // Only a well-formed number that overflowed or underflowed is taken: check the syntax with a
    // small stand-in that keeps the sign, the separators and the shape of the exponent.
    std::string shape;
    bool exponentSeen = false;
    for (char c : text) {
        if (c == 'e' || c == 'E') exponentSeen = true;
        // "-1e400" becomes "-0e111". A zero mantissa stays zero under any exponent, so if the
        // shape is refused the syntax is at fault and not the size.
        shape += c >= '0' && c <= '9' ? (exponentSeen ? '1' : '0') : c;
    }
    if (!ParseFloat(shape, '.')) return std::nullopt;
    const bool negative = !text.empty() && text.front() == '-';
    const std::optional<long long> magnitude = LeadingDigitExponent(text);
    // The syntax is good, so the first parse failed on range alone and the sign of the decimal
    // exponent tells which end was passed: "-1e-400" has -400 and gives -0.0, "1e400" has 400 and
    // gives positive infinity.
    if (!magnitude || *magnitude < 0) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    std::string word(TrimView(text));
    for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
    if (word == "0" || word == "no" || word == "false" || word == "off") return false;
    return std::nullopt;
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        // The lead byte's high bits give the sequence length. A stray continuation byte, or a lead
        // byte of no known form, gets 0 and counts as invalid.
        const std::size_t length = c < 0x80           ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xE  ? 3
                                   : (c >> 3) == 0x1E ? 4
                                                      : 0;
        // The length is tested against the end of the text first, so the loop below never reads
        // past it when a sequence is cut short.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (byte(i + k) & 0xC0) == 0x80;
        if (valid && length > 1) {
            // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
            unsigned cp = c & (0x7F >> length);
            // The lead byte gives its low 5, 4 or 3 bits for lengths 2, 3 and 4, and each
            // continuation byte adds 6 more.
            for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
            static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            // C0 80 decodes to 0, below the least value 0x80 for two bytes, and ED A0 80 decodes
            // to the surrogate U+D800; both are refused.
            valid = cp >= kLeast[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character behind a broken lead byte survives: E2
            // 41 gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

int IntOr(std::string_view text, int fallback) {
    return ParseInt(text).value_or(fallback);
}

double FloatOr(std::string_view text, double fallback, char decimalSeparator) {
    return ParseFloat(text, decimalSeparator).value_or(fallback);
}

std::string FormatFloat(double value, int decimals, char decimalSeparator) {
    // At most 8 significant digits first, then the fixed number of decimals. Room for the 309
    // integer digits of the largest double, its sign, the separator and 18 decimals.
    char buffer[336];
    std::snprintf(buffer, sizeof buffer, "%.7e", value);
    // Rounding to 8 significant digits first hides the noise of a widened float: 0.1f is about
    // 0.10000000149 as a double, yet prints as 0.1000000000 with ten decimals.
    const double rounded = std::strtod(buffer, nullptr);
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    std::string out = buffer;
    for (char& c : out)
        if (c == '.') c = decimalSeparator;
    // A small negative value can round to nothing but zeros; -0.004 with two decimals gives
    // "-0.00", and the sign is dropped to leave "0.00".
    if (out.find_first_not_of("-0.,") == std::string::npos && !out.empty() && out[0] == '-') out.erase(0, 1);
    return out;
}

TColor HexToColor(std::string_view text) {
    text = TrimView(text);
    auto byteAt = [&](std::size_t i) -> TColor {
        if (text.size() < i + 2) return 0;
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
        return ec == std::errc() && end == text.data() + i + 2 ? v : 0;
    };
    // The first pair of digits lands in the lowest byte, so "FF8000" becomes 0x0080FF. A pair that
    // is missing or not hexadecimal counts as 0 without spoiling the others.
    return byteAt(0) | (byteAt(2) << 8) | (byteAt(4) << 16);
}

std::string ColorToHex(TColor color) {
    char buffer[8];
    // The lowest byte is written first, which is the order HexToColor reads, so a colour survives
    // the round trip. Masking each byte keeps the text at six digits, which fit the buffer with
    // the terminator.
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", color & 255, (color >> 8) & 255,
                  (color >> 16) & 255);
    return buffer;
}

// The returned items point into def.Items, so the definition must outlive them and its item list
// must not be resized meanwhile. Callers therefore keep it in a named variable.
std::vector<TDefinitionItem> WalkSlots(const TDefinition& def, int* unknownKinds) {
    std::vector<TDefinitionItem> items;
    std::array<int, kSlotClassCount> used{};
    if (unknownKinds) *unknownKinds = 0;
    for (const auto& sub : def.Items) {
        const char kind = ItemKind(sub);
        const int least = MinSubFields(kind);
        if (least == 0) {
            if (unknownKinds) ++*unknownKinds;
            continue;
        }
        // Short items are dropped before the counter moves, so they use up no slot and the next
        // item of the class takes the index.
        if (int(sub.size()) < least) continue;
        TDefinitionItem item{kind, SlotClassOf(kind), 0, &sub};
        if (item.Slot != SlotClass::None) item.Index = used[std::size_t(item.Slot)]++;
        // An item beyond its class's capacity stays in the list but loses its slot. Readers can
        // therefore index the record's arrays with Index whenever Slot is not None.
        if (item.Index >= SlotCapacity(item.Slot)) item.Slot = SlotClass::None;
        items.push_back(item);
    }
    return items;
}

namespace {

// Sub-field index of an item's value (current = true) or default value.
int ValueSubField(char kind, bool current) {
    // Kinds 'Z', 'B', 'C' and 'R' have a single sub-field for both uses, so for them the defaults
    // are simply the values in the text. 'A', 'E' and 'F' keep the default right behind the value.
    switch (kind) {
    case 'Z': return 1;
    case 'B':
    case 'C':
    case 'R': return 2;
    case 'A': return current ? 2 : 3;
    case 'E': return current ? 4 : 5;
    case 'F': return current ? 5 : 6;
    default: return -1;
    }
}

template <typename T> T ClampToRange(T v, T lo, T hi) {
    // A definition with its limits reversed leaves the value alone; std::clamp would be undefined
    // for such a range.
    if (lo > hi) return v;
    return v < lo ? lo : (v > hi ? hi : v);
}

TGfxValues ReadValues(std::string_view text, char sep, bool current) {
    const TDefinition def = ParseDefinition(text);
    TGfxValues v;
    v.GfxId = def.Id;
    for (const TDefinitionItem& item : WalkSlots(def)) {
        const auto& sub = *item.SubFields;
        const int at = ValueSubField(item.Kind, current);
        const std::string_view value =
            at >= 0 && at < int(sub.size()) ? std::string_view(sub[std::size_t(at)]) : "";
        switch (item.Slot) {
        case SlotClass::Int: {
            // An unreadable number starts from the fallback and is then clamped like any other: an
            // 'E' item with the range 0..10 ends at 10, not 50. 'B' items are not limited here;
            // AdoptDefinitionValues checks them against their entries.
            int x = IntOr(value, item.Kind == 'B' ? 1 : 50);
            // The controls keep their values in range, and so does the record they fill.
            if (item.Kind == 'E') x = ClampToRange(x, IntOr(sub[2], 0), IntOr(sub[3], 100));
            if (item.Kind == 'A') x = ClampToRange(x, -180, 180);
            v.GfxInt[std::size_t(item.Index)] = x;
            break;
        }
        case SlotClass::Float: {
            const double x =
                ClampToRange(FloatOr(value, 50, sep), FloatOr(sub[3], 0.1, sep), FloatOr(sub[4], 100, sep));
            v.GfxFloat[std::size_t(item.Index)] = float(x);
            break;
        }
        case SlotClass::Bool: v.GfxBool[std::size_t(item.Index)] = ParseBoolean(value).value_or(false); break;
        case SlotClass::Color: v.GfxColors[std::size_t(item.Index)] = HexToColor(value); break;
        case SlotClass::Radio:
            // The record holds one ordinal for all radio items, so if several are marked "1" the
            // last one wins; if none is, GfxRadio keeps its initial value.
            if (value == "1") v.GfxRadio = std::uint8_t(item.Index);
            break;
        case SlotClass::None: break;
        }
    }
    return v;
}

} // namespace

TGfxValues ValuesFromDefinition(std::string_view text, char sep) {
    return ReadValues(text, sep, true);
}
TGfxValues DefaultsFromDefinition(std::string_view text, char sep) {
    return ReadValues(text, sep, false);
}

std::string WriteBackDefinition(std::string_view text, const TGfxValues& values, char sep) {
    std::vector<std::string> fields = SplitFields(text, ';');
    TDefinition def;
    // The raw fields are kept beside the parsed items, so category, id and name go back as they
    // were split, even an id that does not parse as a number.
    for (std::size_t i = 3; i < fields.size(); ++i) def.Items.push_back(SplitFields(fields[i], ':'));
    std::vector<TDefinitionItem> walked = WalkSlots(def);
    std::size_t next = 0;
    for (std::size_t i = 0; i < def.Items.size(); ++i) {
        auto& sub = def.Items[i];
        // The walk returns a subsequence of the items in their order, so comparing addresses with
        // a single cursor is enough to find those it left out.
        if (next >= walked.size() || walked[next].SubFields != &sub) continue; // not built: unchanged
        const TDefinitionItem& item = walked[next++];
        const std::size_t at = std::size_t(ValueSubField(item.Kind, true));
        const std::size_t slot = std::size_t(item.Index);
        switch (item.Slot) {
        case SlotClass::Int: sub[at] = std::to_string(values.GfxInt[slot]); break;
        case SlotClass::Float: {
            // The item's own decimals decide what is kept: 0.26 with one decimal is written as
            // 0.3, so reading the text back can give a slightly different value.
            const int decimals = IntOr(sub[2], 1);
            sub[at] = FormatFloat(values.GfxFloat[slot], decimals, sep);
            break;
        }
        case SlotClass::Bool: sub[at] = values.GfxBool[slot] ? "1" : "0"; break;
        case SlotClass::Color: sub[at] = ColorToHex(values.GfxColors[slot]); break;
        // Every radio item is rewritten, which clears the old choice while setting the new one.
        case SlotClass::Radio: sub[at] = values.GfxRadio == item.Index ? "1" : "0"; break;
        case SlotClass::None: break;
        }
        fields[i + 3] = Join(sub, ':');
    }
    return Join(fields, ';');
}

std::string AdoptDefinitionValues(std::string_view builtIn, std::string_view stored, char sep) {
    const TDefinition mine = ParseDefinition(builtIn), theirs = ParseDefinition(stored);
    const std::vector<TDefinitionItem> mineItems = WalkSlots(mine), theirItems = WalkSlots(theirs);
    // Values travel by slot index, so both texts must assign the same kinds to the same slots.
    // Captions, ranges and defaults may differ; the built-in's are the ones kept.
    bool sameLayout = mine.Id == theirs.Id && mineItems.size() == theirItems.size();
    for (std::size_t i = 0; sameLayout && i < mineItems.size(); ++i)
        sameLayout = mineItems[i].Kind == theirItems[i].Kind && mineItems[i].Slot == theirItems[i].Slot &&
                     mineItems[i].Index == theirItems[i].Index;
    if (!sameLayout) return std::string(builtIn);
    // Written into the built-in text and read back, every value meets the built-in's ranges.
    TGfxValues values =
        ValuesFromDefinition(WriteBackDefinition(builtIn, ValuesFromDefinition(stored, sep), sep), sep);
    // Lists need a pass of their own because reading does not limit them: with three entries a
    // stored choice of 5 is outside 0..2 and is replaced by the built-in's choice.
    for (const TDefinitionItem& item : mineItems) {
        if (item.Kind != 'B' || item.Slot != SlotClass::Int) continue;
        const int entries = int(SplitFields((*item.SubFields)[1], ',').size());
        int& choice = values.GfxInt[std::size_t(item.Index)];
        if (choice < 0 || choice >= entries)
            choice = ValuesFromDefinition(builtIn, sep).GfxInt[std::size_t(item.Index)];
    }
    return WriteBackDefinition(builtIn, values, sep);
}

namespace {
std::string SlotPrefix(SlotClass c) {
    switch (c) {
    case SlotClass::Int: return "int";
    case SlotClass::Float: return "float";
    case SlotClass::Bool: return "bool";
    // The empty prefix marks items that EffectParameters leaves out: colours, radio buttons and
    // items without a slot.
    default: return "";
    }
}

} // namespace

std::vector<TParameter> EffectParameters(int effectId) {
    std::vector<TParameter> out;
    // The id indexes the table unchecked, so callers must pass 0 to kEffectCount - 1.
    const TDefinition def = ParseDefinition(FxDefinitions[std::size_t(effectId)]);
    for (const TDefinitionItem& item : WalkSlots(def)) {
        const std::string prefix = SlotPrefix(item.Slot);
        if (prefix.empty()) continue;
        const auto& sub = *item.SubFields;
        TParameter p;
        p.Kind = item.Kind;
        p.SlotName = prefix + std::to_string(item.Index);
        // The sub-field positions and the fallbacks for limits repeat those in ReadValues and
        // ValueSubField; a change to the format has to be made in all of them.
        switch (item.Kind) {
        case 'E':
            p.Caption = sub[1], p.Min = IntOr(sub[2], 0), p.Max = IntOr(sub[3], 100),
            p.Default = IntOr(sub[5], 50);
            break;
        case 'F':
            p.Caption = sub[1], p.Decimals = IntOr(sub[2], 1), p.Min = FloatOr(sub[3], 0.1, '.'),
            p.Max = FloatOr(sub[4], 100, '.'), p.Default = FloatOr(sub[6], 50, '.');
            break;
        case 'A': p.Caption = sub[1], p.Min = -180, p.Max = 180, p.Default = IntOr(sub[3], 50); break;
        case 'B':
            p.Entries = SplitFields(sub[1], ',');
            // The size is converted to double before 1 is subtracted, since an unsigned 0 - 1
            // would wrap. Three entries give 0..2, and an empty list gives 0..0.
            p.Min = 0, p.Max = std::max<double>(0, double(p.Entries.size()) - 1),
            p.Default = IntOr(sub[2], 1);
            break;
        case 'C': p.Caption = sub[1], p.Min = 0, p.Max = 1, p.Default = sub[2] == "1"; break;
        default: break;
        }
        out.push_back(p);
    }
    return out;
}

} // namespace rovidiro
