/*
 * Turns an effect's textual definition into a column of Qt controls and carries values between
 * them and TGfxValues. Build parses the definition, walks its items and hands each to a factory,
 * which creates the control, sets its start value, copies that value into the slot and binds the
 * two. A later change comes out as ValueChanged, and ReadControl then finds the slot through the
 * bindings and stores the new value. HeightOf repeats the layout sums of Build without building
 * the panel, so the two must change together.
 */
#include "app/parameter_panel.h"

#include "app/color_swatch.h"
#include "app/system_texts.h"
#include "controls/angle_edit.h"
#include "controls/slider_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace rovidiro {

namespace {

// Every control is as wide as the panel's column; consecutive controls are 8 pixels apart.
constexpr int kControlWidth = 137, kControlGap = 8;
// The factories return these heights and HeightOf adds up the same constants, which keeps the
// measured height equal to the built one.
constexpr int kSliderHeight = 24, kDialHeight = 33, kListHeight = 23, kCheckHeight = 17;
constexpr int kIntEditSize = 32, kFloatEditSize = 48;

// A caption or list entry of a definition, in the user's language.
QString Text(const std::string& s) {
    return SystemText(s);
}

// A TColor has red in its lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128,
// blue 255. Bits above the lowest 24 are dropped.
QColor FromTColor(TColor c) {
    return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
}
TColor ToTColor(const QColor& c) {
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

// The item must have SubFields and a field at this index. An 'F' item is read up to index 6, a
// label only at index 1.
const std::string& Sub(const TDefinitionItem& item, std::size_t i) {
    return (*item.SubFields)[i];
}

} // namespace

TParameterPanel::TParameterPanel(QWidget* parent) : QWidget(parent) {}

void TParameterPanel::Clear() {
    bindings_.clear();
    // The list is separate from the panel's own list of children, so deleting a control, which
    // takes it out of the latter, does not disturb the loop. Parts inside a composite control are
    // not listed; they go with their parent.
    const QList<QWidget*> old = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = old.rbegin(); it != old.rend(); ++it) delete *it;
}

TDefinition TParameterPanel::Build(const std::string& definition, TGfxValues& values, char sep, int left,
                                   int top) {
    Clear();
    TDefinition def = ParseDefinition(definition);
    int unknownKinds = 0;
    const std::vector<TDefinitionItem> items = WalkSlots(def, &unknownKinds);
    for (int i = 0; i < unknownKinds; ++i)
        if (ShowMessage) ShowMessage(SystemText("Control not suported"));

    // The top edge of the next control. With top 10, a check box takes 10 to 27 and the next
    // control starts at 27 + 8 = 35.
    int y = top;
    for (const TDefinitionItem& item : items) {
        if (item.Kind == 'S') {
            // A spacer moves the next control down by its own amount, without the usual gap added.
            y += IntOr(Sub(item, 1), 10);
            continue;
        }
        // An item beyond the record's slots is not built.
        if (item.Kind != 'L' && item.Slot == SlotClass::None) continue;
        Placed placed;
        switch (item.Kind) {
        case 'L': placed = MakeLabel(item); break;
        case 'Z': placed = MakeSwatch(item, values); break;
        case 'B': placed = MakeList(item, values); break;
        case 'C': placed = MakeCheck(item, values); break;
        case 'R': placed = MakeRadio(item, values); break;
        case 'A': placed = MakeDial(item, values); break;
        case 'E':
        case 'F': placed = MakeSlider(item, values, sep); break;
        // This continues the for loop, not just the switch: no control was made, and the placement
        // below would go through a null pointer.
        default: continue;
        }
        const int width = item.Kind == 'L' ? placed.control->width() : kControlWidth;
        placed.control->setGeometry(left, y, width, placed.height);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        placed.control->show();
        y += placed.height + kControlGap;
    }
    return def;
}

// Sums as Build does from top 0, including the gap after the last control: a slider and a list
// give 24 + 8 + 23 + 8 = 63.
int TParameterPanel::HeightOf(const std::string& definition, const QFont& font) {
    const TDefinition def = ParseDefinition(definition);
    int y = 0;
    for (const TDefinitionItem& item : WalkSlots(def)) {
        if (item.Kind == 'S') {
            y += IntOr(Sub(item, 1), 10);
            continue;
        }
        if (item.Kind != 'L' && item.Slot == SlotClass::None) continue;
        switch (item.Kind) {
        case 'L': {
            QLabel label(Text(Sub(item, 1)));
            // This label has no parent to inherit a font from, while the one in MakeLabel takes
            // the panel's. The caller must pass the panel's font for both to come out equally
            // high.
            label.setFont(font);
            y += label.sizeHint().height();
            break;
        }
        case 'B': y += kListHeight; break;
        case 'C':
        case 'R': y += kCheckHeight; break;
        case 'A': y += kDialHeight; break;
        default: y += kSliderHeight; break;
        }
        y += kControlGap;
    }
    return y;
}

// The control's address is the key for later lookups, so a binding is valid only until Clear
// deletes the control.
void TParameterPanel::Bind(QWidget* control, const TDefinitionItem& item) {
    bindings_.push_back({control, {item.Slot, item.Index}});
}

std::optional<TControlSlot> TParameterPanel::SlotOf(const QWidget* control) const {
    for (const Binding& b : bindings_)
        if (b.control == control) return b.slot;
    return std::nullopt;
}

QWidget* TParameterPanel::ControlOf(TControlSlot slot) const {
    // Class and index must both match, since an index has a meaning only within its class.
    for (const Binding& b : bindings_)
        if (b.slot == slot) return b.control;
    return nullptr;
}

TParameterPanel::Placed TParameterPanel::MakeLabel(const TDefinitionItem& item) {
    auto* label = new QLabel(Text(Sub(item, 1)), this);
    // The size is needed at once: Build takes the label's width and height from here instead of
    // the column width and a fixed height.
    label->adjustSize();
    return {label, label->height()};
}

TParameterPanel::Placed TParameterPanel::MakeSwatch(const TDefinitionItem& item, TGfxValues& values) {
    auto* swatch = new ColorSwatch(this);
    swatch->SetColor(FromTColor(HexToColor(Sub(item, 1))));
    // Read back from the control rather than from the text, so that the slot starts with what the
    // swatch shows. The other factories do the same.
    values.GfxColors[std::size_t(item.Index)] = ToTColor(swatch->Color());
    swatch->OnClick = [this](QWidget* s) { SwatchClicked(s); };
    Bind(swatch, item);
    return {swatch, kSliderHeight};
}

void TParameterPanel::SwatchClicked(QWidget* sender) {
    auto* swatch = static_cast<ColorSwatch*>(sender);
    // Without an AskColor the colour is invalid and counts as cancelled: the swatch keeps its
    // colour, and ValueChanged still goes out.
    const QColor chosen = AskColor ? AskColor(swatch->Color()) : QColor();
    if (chosen.isValid()) swatch->SetColor(chosen);
    emit ValueChanged(swatch);
}

TParameterPanel::Placed TParameterPanel::MakeList(const TDefinitionItem& item, TGfxValues& values) {
    auto* list = new QComboBox(this);
    for (const std::string& entry : SplitFields(Sub(item, 1), ',')) list->addItem(Text(entry));
    // Entries count from 0, so the fallback 1 selects the second entry.
    list->setCurrentIndex(IntOr(Sub(item, 2), 1));
    values.GfxInt[std::size_t(item.Index)] = list->currentIndex();
    // activated comes only from the user's choice; setting the index in code does not raise
    // ValueChanged. The same holds for clicked on check boxes and radio buttons.
    connect(list, &QComboBox::activated, this, [this, list] { emit ValueChanged(list); });
    Bind(list, item);
    return {list, kListHeight};
}

TParameterPanel::Placed TParameterPanel::MakeCheck(const TDefinitionItem& item, TGfxValues& values) {
    auto* check = new QCheckBox(Text(Sub(item, 1)), this);
    // Only the exact text "1" ticks the box; anything else leaves it clear.
    check->setChecked(Sub(item, 2) == "1");
    values.GfxBool[std::size_t(item.Index)] = check->isChecked();
    connect(check, &QCheckBox::clicked, this, [this, check] { emit ValueChanged(check); });
    Bind(check, item);
    return {check, kCheckHeight};
}

TParameterPanel::Placed TParameterPanel::MakeRadio(const TDefinitionItem& item, TGfxValues& values) {
    auto* radio = new QRadioButton(Text(Sub(item, 1)), this);
    radio->setChecked(Sub(item, 2) == "1");
    // All radio buttons share the one value GfxRadio, which holds the ordinal of the chosen
    // button. If none is marked "1", it keeps what the caller passed in. If two are, the later one
    // wins on screen and in the value, because sibling radio buttons exclude each other.
    if (radio->isChecked()) values.GfxRadio = std::uint8_t(item.Index);
    connect(radio, &QRadioButton::clicked, this, [this, radio] { emit ValueChanged(radio); });
    Bind(radio, item);
    return {radio, kCheckHeight};
}

TParameterPanel::Placed TParameterPanel::MakeDial(const TDefinitionItem& item, TGfxValues& values) {
    auto* dial = new TqxAngleEdit(this);
    dial->resize(kControlWidth, kDialHeight);
    dial->SetEditSize(kIntEditSize);
    dial->SetCaption(Text(Sub(item, 1)));
    dial->SetFloatDecimals(0);
    // Field 2 is the start value and field 3 the default, so the two can differ.
    dial->SetValue(IntOr(Sub(item, 2), 50));
    dial->SetDefaultValue(IntOr(Sub(item, 3), 50));
    dial->setFocusPolicy(Qt::StrongFocus);
    values.GfxInt[std::size_t(item.Index)] = dial->IntValue();
    // Connected after the start values are set, so setting them cannot raise ValueChanged while
    // Build is still running.
    dial->OnChange = [this](QWidget* s) { emit ValueChanged(s); };
    Bind(dial, item);
    return {dial, kDialHeight};
}

TParameterPanel::Placed TParameterPanel::MakeSlider(const TDefinitionItem& item, TGfxValues& values,
                                                    char sep) {
    // An 'F' item has its number of decimals in field 2, so its minimum, maximum, value and
    // default are in fields 3 to 6. An 'E' item has no such field, and the same four are in fields
    // 2 to 5.
    const bool isFloat = item.Kind == 'F';
    auto* slider = new TqxSliderEdit(this);
    slider->resize(kControlWidth, kSliderHeight);
    slider->SetEditSize(isFloat ? kFloatEditSize : kIntEditSize);
    slider->SetCaption(Text(Sub(item, 1)));
    if (isFloat) {
        slider->SetFloatDecimals(IntOr(Sub(item, 2), 1));
        slider->SetValueMin(FloatOr(Sub(item, 3), 0.1, sep));
        slider->SetValueMax(FloatOr(Sub(item, 4), 100, sep));
        slider->SetValue(FloatOr(Sub(item, 5), 50, sep));
        slider->SetDefaultValue(FloatOr(Sub(item, 6), 50, sep));
        values.GfxFloat[std::size_t(item.Index)] = float(slider->Value());
    } else {
        slider->SetFloatDecimals(0);
        slider->SetValueMin(IntOr(Sub(item, 2), 0));
        slider->SetValueMax(IntOr(Sub(item, 3), 100));
        slider->SetValue(IntOr(Sub(item, 4), 50));
        slider->SetDefaultValue(IntOr(Sub(item, 5), 50));
        values.GfxInt[std::size_t(item.Index)] = slider->IntValue();
    }
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->OnChange = [this](QWidget* s) { emit ValueChanged(s); };
    Bind(slider, item);
    return {slider, kSliderHeight};
}

// The slot gives the index and the control's type decides which array is written. A control
// without a binding, such as a label, leaves the values as they are.
void TParameterPanel::ReadControl(const QWidget* control, TGfxValues& values) const {
    const std::optional<TControlSlot> slot = SlotOf(control);
    if (!slot) return;
    const std::size_t i = std::size_t(slot->Index);
    if (auto* slider = qobject_cast<const TqxSliderEdit*>(control)) {
        // A float slider whose definition says 0 decimals acts as an integer slider.
        if (slider->FloatDecimals() != 0)
            values.GfxFloat[i] = float(slider->Value());
        else
            values.GfxInt[i] = slider->IntValue();
    } else if (qobject_cast<const QRadioButton*>(control)) {
        // The ordinal is stored without asking whether the button is checked, so this must be
        // called for the button just chosen, not for each one in turn.
        values.GfxRadio = std::uint8_t(slot->Index);
    } else if (auto* check = qobject_cast<const QCheckBox*>(control)) {
        values.GfxBool[i] = check->isChecked();
    } else if (auto* list = qobject_cast<const QComboBox*>(control)) {
        values.GfxInt[i] = list->currentIndex();
    } else if (auto* dial = qobject_cast<const TqxAngleEdit*>(control)) {
        values.GfxInt[i] = dial->IntValue();
    } else if (auto* swatch = qobject_cast<const ColorSwatch*>(control)) {
        values.GfxColors[i] = ToTColor(swatch->Color());
    }
}

} // namespace rovidiro
