// Effect definition strings: the compact text that describes an effect's id, name and parameter
// controls, its parsing, the slot walk that binds each item to a parameter slot, and the write-back
// of current values into the text.
#pragma once

#include "engine/catalogue.h"
#include "engine/gfx_types.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rovidiro {

// The built-in definition strings, indexed by effect id (from the catalogue).
extern const std::array<const char*, kEffectCount> FxDefinitions;

// Turns every separator into a line break, trims the whole text of blanks and control characters,
// and returns its lines.
std::vector<std::string> SplitFields(std::string_view text, char separator);

struct TDefinition {
    std::string Category;
    int Id = 0;
    std::string Name;
    std::vector<std::vector<std::string>> Items; // sub-fields; sub-field 0 is the kind letter as written
};

TDefinition ParseDefinition(std::string_view text);

// The item kinds' least sub-field counts (MinSubFields) and slot classes (SlotClassOf, SlotCapacity)
// are in engine/catalogue.h, which reads the built-in definitions at compile time by them too.

// The item's kind letter, upper-cased ('\0' when empty).
char ItemKind(const std::vector<std::string>& item);

// Numbers of the definitions. Floats are read with the user's decimal separator and also accept ","
// and ".", so the built-in texts mean the same on every locale.
std::optional<int> ParseInt(std::string_view text);
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator);
// A number as ParseFloat reads it, except that one too large for a double becomes an infinity of
// its sign and one too small becomes 0, so that a caller can clamp it into a range instead of
// losing it.
std::optional<double> ParseNumberSaturating(std::string_view text);

// A Boolean as every text of ours writes it: 1/0, yes/no, true/false or on/off, in any case.
std::optional<bool> ParseBoolean(std::string_view text);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, for messages that
// quote what a file or a user wrote.
std::string ValidUtf8(std::string_view text);
int IntOr(std::string_view text, int fallback);
double FloatOr(std::string_view text, double fallback, char decimalSeparator);
// Fixed notation with `decimals` digits after the separator and at most 8 significant digits.
std::string FormatFloat(double value, int decimals, char decimalSeparator);
TColor HexToColor(std::string_view text);
std::string ColorToHex(TColor color);

// One built item of a definition with the slot it feeds.
struct TDefinitionItem {
    char Kind = 0;
    SlotClass Slot = SlotClass::None;
    int Index = 0; // slot index, or the radio ordinal
    const std::vector<std::string>* SubFields = nullptr;
};

// The items that the panel builds, in order, each with its slot; short items are left out.
// unknownKinds counts the items whose kind letter is not known.
std::vector<TDefinitionItem> WalkSlots(const TDefinition& def, int* unknownKinds = nullptr);

// The parameter record that the definition's values fill (GfxId from the id field).
TGfxValues ValuesFromDefinition(std::string_view text, char decimalSeparator);
// Same with the default-value sub-fields in place of the values.
TGfxValues DefaultsFromDefinition(std::string_view text, char decimalSeparator);

// The text with every value sub-field replaced from `values`; the rest is unchanged.
std::string WriteBackDefinition(std::string_view text, const TGfxValues& values, char decimalSeparator);

// The built-in text `builtIn` carrying the values of `stored`, an earlier write-back of the same
// definition (from a settings file, say), read through the built-in's own clamping: numbers into its
// ranges, list choices into its entries. A stored text of another effect or of another item layout
// leaves the built-in text as it is.
std::string AdoptDefinitionValues(std::string_view builtIn, std::string_view stored, char decimalSeparator);

// One settable parameter of an effect, from its built-in definition, with its range as its control
// keeps it.
struct TParameter {
    std::string Caption;  // "" for a drop-down list
    std::string SlotName; // int0..int9, float0..float9, bool0..bool11
    char Kind = 0;        // the definition's item kind
    double Min = 0, Max = 0, Default = 0;
    int Decimals = 0;
    std::vector<std::string> Entries; // of a drop-down list
};

std::vector<TParameter> EffectParameters(int effectId);

} // namespace rovidiro
