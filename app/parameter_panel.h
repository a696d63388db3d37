// The parameter panel: the column of controls built from an effect's definition. It walks the
// definition with the same slot walk as the write-back (WalkSlots), so a control feeds exactly the
// slot whose value the write-back stores; each item kind has one small factory.
#pragma once

#include "engine/definitions.h"
#include "engine/gfx_types.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rovidiro {

// The parameter slot a control feeds: its class and its index (the ordinal for radio buttons).
struct TControlSlot {
    SlotClass Slot = SlotClass::None;
    int Index = 0;
    bool operator==(const TControlSlot&) const = default;
};

class TParameterPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TParameterPanel(QWidget* parent = nullptr);

    // Removes the previous controls (the last one first) and builds those of `definition` from
    // (left, top) down, filling their slots of `values` with the controls' values. Returns the
    // parsed definition (its id and name).
    TDefinition Build(const std::string& definition, TGfxValues& values, char decimalSeparator, int left,
                      int top);
    void Clear();
    // The height the controls of `definition` take, in the given font.
    static int HeightOf(const std::string& definition, const QFont& font);

    // The slot a control of this panel feeds; none for labels and for unknown widgets.
    std::optional<TControlSlot> SlotOf(const QWidget* control) const;
    // The control that feeds a slot, or nullptr.
    QWidget* ControlOf(TControlSlot slot) const;
    // Writes the control's current value into its slot of `values`.
    void ReadControl(const QWidget* control, TGfxValues& values) const;

    // Asked when a colour swatch is clicked; returns an invalid colour when the user cancels.
    std::function<QColor(const QColor& initial)> AskColor;
    // Shown once for every item of an unknown kind.
    std::function<void(const QString& text)> ShowMessage;

  signals:
    // A control's value changed (for a swatch: its colour dialog was closed, chosen or not).
    void ValueChanged(QWidget* control);

  private:
    struct Placed {
        QWidget* control = nullptr;
        int height = 0;
    };
    Placed MakeLabel(const TDefinitionItem& item);
    Placed MakeSwatch(const TDefinitionItem& item, TGfxValues& values);
    Placed MakeList(const TDefinitionItem& item, TGfxValues& values);
    Placed MakeCheck(const TDefinitionItem& item, TGfxValues& values);
    Placed MakeRadio(const TDefinitionItem& item, TGfxValues& values);
    Placed MakeDial(const TDefinitionItem& item, TGfxValues& values);
    Placed MakeSlider(const TDefinitionItem& item, TGfxValues& values, char decimalSeparator);
    void SwatchClicked(QWidget* swatch);
    void Bind(QWidget* control, const TDefinitionItem& item);

    struct Binding {
        QWidget* control;
        TControlSlot slot;
    };
    std::vector<Binding> bindings_;
};

} // namespace rovidiro
