// The parameter panel: the column of controls built from the chosen effect's definition, the one
// change handler of all of them, and the write-back of their values into the definition.
#include "app/color_swatch.h"
#include "app/main_window.h"
#include "controls/angle_edit.h"
#include "controls/slider_edit.h"
#include "engine/definitions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace rovidiro {

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

int TagOf(QWidget* w) {
    return w->property("Tag").toInt();
}

QColor FromTColor(TColor c) {
    return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
}
TColor ToTColor(const QColor& c) {
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

} // namespace

void TfrmMain::BuildPanel(QWidget* panel, int left, int top) {
    // The previous panel's controls go, the last one first.
    const QList<QWidget*> old = panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = old.rbegin(); it != old.rend(); ++it) delete *it;

    const TDefinition def = ParseDefinition(FxCtrls[std::size_t(FxCurrentId)]);
    FxCurrentId = def.Id;
    setWindowTitle(QStringLiteral("Rovidiro DU [") + Text(def.Name) + QStringLiteral("]   ") +
                   QString::fromLatin1(kRovidiroHomePage));

    TGfxValues& values = Scheduler().GfxCurrentValues;
    const char sep = DecimalSeparator();
    int ints = 0, floats = 0, bools = 0, radios = 0, colors = 0;
    int x = left, y = top;
    auto place = [&](QWidget* w, int width, int height) {
        w->setGeometry(x, y, width, height);
        w->show();
        y += height + 8;
    };

    for (const std::vector<std::string>& sub : def.Items) {
        const char kind = ItemKind(sub);
        const int least = MinSubFields(kind);
        if (least == 0) {
            ShowMessage(QStringLiteral("Control not suported"));
            continue;
        }
        if (int(sub.size()) < least) continue;
        switch (kind) {
        case 'L': {
            auto* label = new QLabel(Text(sub[1]), panel);
            label->adjustSize();
            place(label, label->width(), label->height());
            break;
        }
        case 'Z': {
            if (colors >= int(values.GfxColors.size())) break;
            auto* swatch = new ColorSwatch(panel);
            swatch->SetColor(FromTColor(HexToColor(sub[1])));
            swatch->setProperty("Tag", colors);
            values.GfxColors[std::size_t(colors++)] = ToTColor(swatch->Color());
            swatch->OnClick = [this](QWidget* s) { PositionChange(s); };
            place(swatch, 137, 24);
            break;
        }
        case 'S': y += IntOr(sub[1], 10); break;
        case 'B': {
            if (ints >= int(values.GfxInt.size())) break;
            auto* list = new QComboBox(panel);
            for (const std::string& entry : SplitFields(sub[1], ',')) list->addItem(Text(entry));
            list->setCurrentIndex(IntOr(sub[2], 1));
            list->setProperty("Tag", ints);
            values.GfxInt[std::size_t(ints++)] = list->currentIndex();
            connect(list, &QComboBox::activated, this, [this, list] { PositionChange(list); });
            place(list, 137, 23);
            break;
        }
        case 'C': {
            if (bools >= int(values.GfxBool.size())) break;
            auto* check = new QCheckBox(Text(sub[1]), panel);
            check->setChecked(sub[2] == "1");
            check->setProperty("Tag", bools);
            values.GfxBool[std::size_t(bools++)] = check->isChecked();
            connect(check, &QCheckBox::clicked, this, [this, check] { PositionChange(check); });
            place(check, 137, 17);
            break;
        }
        case 'R': {
            auto* radio = new QRadioButton(Text(sub[1]), panel);
            radio->setChecked(sub[2] == "1");
            radio->setProperty("Tag", radios);
            if (radio->isChecked()) values.GfxRadio = std::uint8_t(radios);
            ++radios;
            connect(radio, &QRadioButton::clicked, this, [this, radio] { PositionChange(radio); });
            place(radio, 137, 17);
            break;
        }
        case 'A': {
            if (ints >= int(values.GfxInt.size())) break;
            auto* dial = new TqxAngleEdit(panel);
            dial->resize(137, 33);
            dial->SetEditSize(32);
            dial->SetCaption(Text(sub[1]));
            dial->SetFloatDecimals(0);
            dial->SetValue(IntOr(sub[2], 50));
            dial->SetDefaultValue(IntOr(sub[3], 50));
            dial->setFocusPolicy(Qt::StrongFocus);
            dial->setProperty("Tag", ints);
            values.GfxInt[std::size_t(ints++)] = dial->IntValue();
            dial->OnChange = [this](QWidget* s) { PositionChange(s); };
            place(dial, 137, 33);
            break;
        }
        case 'E':
        case 'F': {
            const bool isFloat = kind == 'F';
            if ((isFloat ? floats : ints) >= 10) break;
            auto* slider = new TqxSliderEdit(panel);
            slider->resize(137, 24);
            slider->SetEditSize(isFloat ? 48 : 32);
            slider->SetCaption(Text(sub[1]));
            if (isFloat) {
                slider->SetFloatDecimals(IntOr(sub[2], 1));
                slider->SetValueMin(FloatOr(sub[3], 0.1, sep));
                slider->SetValueMax(FloatOr(sub[4], 100, sep));
                slider->SetValue(FloatOr(sub[5], 50, sep));
                slider->SetDefaultValue(FloatOr(sub[6], 50, sep));
            } else {
                slider->SetFloatDecimals(0);
                slider->SetValueMin(IntOr(sub[2], 0));
                slider->SetValueMax(IntOr(sub[3], 100));
                slider->SetValue(IntOr(sub[4], 50));
                slider->SetDefaultValue(IntOr(sub[5], 50));
            }
            slider->setFocusPolicy(Qt::StrongFocus);
            if (isFloat) {
                slider->setProperty("Tag", floats);
                values.GfxFloat[std::size_t(floats++)] = float(slider->Value());
            } else {
                slider->setProperty("Tag", ints);
                values.GfxInt[std::size_t(ints++)] = slider->IntValue();
            }
            slider->OnChange = [this](QWidget* s) { PositionChange(s); };
            place(slider, 137, 24);
            break;
        }
        default: break;
        }
    }
}

void TfrmMain::PositionChange(QWidget* sender) {
    TGfxValues& values = Scheduler().GfxCurrentValues;
    const std::size_t tag = std::size_t(TagOf(sender));
    if (auto* slider = qobject_cast<TqxSliderEdit*>(sender)) {
        // A float slider whose definition says 0 decimals acts as an integer slider.
        if (slider->FloatDecimals() != 0)
            values.GfxFloat[tag] = float(slider->Value());
        else
            values.GfxInt[tag] = slider->IntValue();
    } else if (qobject_cast<QRadioButton*>(sender)) {
        values.GfxRadio = std::uint8_t(tag);
    } else if (auto* check = qobject_cast<QCheckBox*>(sender)) {
        values.GfxBool[tag] = check->isChecked();
    } else if (auto* list = qobject_cast<QComboBox*>(sender)) {
        values.GfxInt[tag] = list->currentIndex();
    } else if (auto* dial = qobject_cast<TqxAngleEdit*>(sender)) {
        values.GfxInt[tag] = dial->IntValue();
    } else if (auto* swatch = qobject_cast<ColorSwatch*>(sender)) {
        const QColor chosen = AskColor(FromTColor(values.GfxColors[tag]));
        if (chosen.isValid()) {
            swatch->SetColor(chosen);
            values.GfxColors[tag] = ToTColor(chosen);
        }
    }
    StartRun();
}

void TfrmMain::StorePanelValues() {
    if (FxPanelId == 512) return;
    std::string& text = FxCtrls[std::size_t(FxPanelId)];
    text = WriteBackDefinition(text, Scheduler().GfxCurrentValues, DecimalSeparator());
}

} // namespace rovidiro
