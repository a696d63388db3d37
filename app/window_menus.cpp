// The window's menu bar, its title, its tooltips and its Tab order. The menus hold the very actions
// of the view's context menu, one action for each command however it is reached, so that their keys,
// their enabled state and their texts agree everywhere.
#include "app/main_window.h"

#include "app/color_swatch.h"
#include "app/display_profile_menu.h"
#include "app/metadata_menu.h"
#include "app/system_texts.h"
#include "app/window_recipes.h"
#include "app/window_steps.h"
#include "controls/angle_edit.h"
#include "controls/slider_edit.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "platform/zoom_field.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <initializer_list>

namespace rovidiro {

namespace {

// The effects by family, as the Effect menu offers them; every effect is in one family.
struct EffectFamily {
    const char* name;
    // Positions in EffectCatalogue(), which are also the rows of cmbFX.
    std::initializer_list<int> ids;
};

const std::array<EffectFamily, 5>& EffectFamilies() {
    // An initializer_list only refers to its numbers. Initialised in place inside this static
    // object, they live as long as it does; a family filled in later by assignment would be left
    // with dangling ids. The names stay English here and are translated when the menus are built.
    static const std::array<EffectFamily, 5> families{{
        {QT_TRANSLATE_NOOP("rovidiro::TfrmMain", "Blur"),
         {EffectId("BoxBlur"), EffectId("Gaussian blur (IIR)"), EffectId("Selective gaussian blur"),
          EffectId("Motion blur"), EffectId("Cross blur"), EffectId("Zoom blur(PaintNET)"),
          EffectId("Point blur(PaintNET)"), EffectId("Tiltshift blur"), EffectId("Tiltshift blur(QRT)")}},
        {QT_TRANSLATE_NOOP("rovidiro::TfrmMain", "Sharpness and noise"),
         {EffectId("Median"), EffectId("Hybrid median"), EffectId("Sharpen"), EffectId("UnSharpen"),
          EffectId("Clarity(QRT)")}},
        {QT_TRANSLATE_NOOP("rovidiro::TfrmMain", "Colour and light"),
         {EffectId("Sepia"), EffectId("Adjust color"), EffectId("Exposure/Contrast"), EffectId("Vignette"),
          EffectId("ShadowHighlights"), EffectId("HistogramEqualize"), EffectId("FilmStock")}},
        {QT_TRANSLATE_NOOP("rovidiro::TfrmMain", "Artistic"),
         {EffectId("Color halftone"), EffectId("Glass tiles"), EffectId("Kalediscope"), EffectId("Oil paint"),
          EffectId("Diffuse"), EffectId("Sketch(QRT)"), EffectId("Paint(QRT)")}},
        {QT_TRANSLATE_NOOP("rovidiro::TfrmMain", "Edges"), {EffectId("Canny")}},
    }};
    return families;
}

QString KeysText(const QAction* a) {
    QStringList keys;
    for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
    return keys.join(QStringLiteral(", "));
}

// A menu entry's text as a sentence: no mnemonic, no ellipsis.
QString EntryText(const QAction* a) {
    QString text = a->text();
    text.remove(QLatin1Char('&')).remove(QChar(0x2026));
    return text;
}

// Walks the menu depth first. An action that opens a submenu is replaced by the submenu's own
// entries, and entries without a key, separators among them, are left out.
void CollectShortcuts(const QMenu* menu, QList<QPair<QString, QString>>& out) {
    for (const QAction* a : menu->actions()) {
        if (a->menu())
            CollectShortcuts(a->menu(), out);
        else if (!a->shortcuts().isEmpty())
            out.append({KeysText(a), EntryText(a)});
    }
}

// QString::number writes '.' in every locale, so one replacement gives the user's form: 1.5 with
// one decimal and ',' becomes "1,5".
QString Number(double v, int decimals, char separator) {
    QString text = QString::number(v, 'f', decimals);
    if (separator != '.') text.replace(QLatin1Char('.'), QLatin1Char(separator));
    return text;
}

} // namespace

int TfrmMain::MenuBarHeight() const {
    // A menu bar the desktop shows elsewhere (a global menu) takes no room in the window.
    return menuBar_->isNativeMenuBar() ? 0 : menuBar_->sizeHint().height();
}

// Recipes, Steps and the view's actions must exist before this runs, since their pointers go
// straight into the menus. The split view, shortcut list and effect entries are created here, so
// whatever reads those actions, as SetToolTips does, has to come later.
void TfrmMain::CreateMenuBar() {
    const WindowRecipes::MenuEntries& r = Recipes->Entries();

    QMenu* file = menuBar_->addMenu(tr("&File"));
    file->addAction(actOpen_);
    file->addMenu(recentMenu_);
    file->addAction(r.openRecipe);
    file->addSeparator();
    file->addAction(actSave_);
    file->addAction(actSaveAs_);
    file->addMenu(metadataMenu_);
    file->addAction(r.saveRecipe);
    file->addSeparator();
    file->addAction(Steps->SaveProjectAction());
    file->addAction(Steps->SaveProjectAsAction());
    file->addSeparator();
    file->addAction(actQuit_);

    QMenu* edit = menuBar_->addMenu(tr("&Edit"));
    edit->addAction(actUndo_);
    edit->addAction(actRedo_);
    edit->addSeparator();
    edit->addAction(actCopy_);
    edit->addAction(actCopySettings_);
    edit->addAction(r.commandLine);
    edit->addSeparator();
    edit->addMenu(r.presets);
    edit->addAction(r.savePreset);
    edit->addAction(r.managePresets);
    edit->addAction(r.importPreset);
    edit->addAction(r.exportPreset);
    edit->addSeparator();
    edit->addAction(Steps->MemoryAction());

    // The split view's switch and its entry are one setting, whichever the user touches.
    actSplit_ = AddAction(SystemText("Split view"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
        // setChecked on the box emits toggled but not clicked, so the click handler is called by
        // hand. The connection below then gives the entry the state it already has, which emits
        // nothing, and the two do not chase each other.
        chkSplit->setChecked(actSplit_->isChecked());
        chkSplitClick();
    });
    actSplit_->setCheckable(true);
    // Copied once by hand, because the connection reports later changes only.
    actSplit_->setChecked(chkSplit->isChecked());
    connect(chkSplit, &QCheckBox::toggled, actSplit_, &QAction::setChecked);
    QMenu* view = menuBar_->addMenu(tr("&View"));
    view->addAction(actFit_);
    view->addAction(act100_);
    view->addAction(actZoomIn_);
    view->addAction(actZoomOut_);
    // The field of the context menu, so that any zoom can be typed from the menu bar too.
    if (auto* zoomField = findChild<ZoomField*>()) view->addAction(zoomField);
    view->addSeparator();
    view->addAction(actSplit_);
    view->addAction(Steps->DockAction());
    view->addSeparator();
    view->addMenu(displayProfileMenu_);

    QMenu* effect = menuBar_->addMenu(tr("Effe&ct"));
    effect->addAction(actApply_);
    effect->addAction(actReset_);
    effect->addAction(r.fade);
    effect->addSeparator();
    AddEffectMenus(effect);

    QMenu* help = menuBar_->addMenu(tr("&Help"));
    actShortcuts_ =
        AddAction(tr("Keyboard shortcuts"), QKeySequence::HelpContents, [this] { ShowKeyboardShortcuts(); });
    help->addAction(actShortcuts_);
    help->addAction(actAbout_);
}

// Builds one submenu for each family and one checkable entry for each effect, all in a single
// group, so that a tick in one family clears the tick in another.
void TfrmMain::AddEffectMenus(QMenu* effect) {
    effectGroup_ = new QActionGroup(this);
    // Unlike plain exclusive, this allows no entry to be ticked, as while no effect is chosen.
    effectGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const EffectFamily& family : EffectFamilies()) {
        QMenu* menu = effect->addMenu(tr(family.name));
        for (const int id : family.ids) {
            QAction* a = menu->addAction(SystemText(EffectCatalogue()[std::size_t(id)].ListText));
            a->setCheckable(true);
            a->setData(id);
            effectGroup_->addAction(a);
            // As a choice in the effect list: the same handler, the same run.
            connect(a, &QAction::triggered, this, [this, id] {
                // The list is enabled by FinishOpen once a picture is open; a trigger before that
                // must not start a run.
                if (!cmbFX->isEnabled()) return;
                // cmbFXChange takes no argument, so the list has to stand at the new row before it
                // is called.
                cmbFX->setCurrentIndex(id);
                cmbFXChange();
            });
        }
    }
    // Disabling the group disables its entries together, in whichever submenu they stand.
    effectGroup_->setEnabled(false);
}

// The keys of menu entries are gathered from the menu bar, so a new entry with a shortcut appears
// by itself. The gestures and keys below belong to no menu entry and have to be kept up to date by
// hand.
QList<QPair<QString, QString>> TfrmMain::KeyboardShortcuts() const {
    QList<QPair<QString, QString>> keys;
    for (const QAction* a : menuBar_->actions())
        if (a->menu()) CollectShortcuts(a->menu(), keys);
    keys.append({tr("Space+drag, Shift+drag, arrow keys"), tr("Scroll the picture")});
    keys.append({tr("Mouse wheel"), tr("Zoom around the pointer; over a slider or a dial, step it")});
    keys.append({tr("Ctrl+click, Ctrl+drag"), tr("Set Origin X and Y of Zoom blur and Point blur")});
    keys.append({tr("Right-click a slider or a dial"), tr("Reset it to its default")});
    keys.append({tr("Enter in a value box"), tr("Take the typed value")});
    keys.append({tr("Space, Alt+Up, Alt+Down, Delete, Esc"),
                 tr("In the Steps panel: tick the step off or on, move it, delete it, end its editing")});
    return keys;
}

// The dialog is built on the first call and kept; later calls only bring it forward, with the
// table as it was filled then.
void TfrmMain::ShowKeyboardShortcuts() {
    if (!shortcutsDialog_) {
        // Not modal: it can stay open beside the window while the keys are tried.
        auto* dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("KeyboardShortcuts"));
        dialog->setWindowTitle(tr("Keyboard shortcuts"));
        const QList<QPair<QString, QString>> keys = KeyboardShortcuts();
        auto* table = new QTableWidget(int(keys.size()), 2, dialog);
        table->setHorizontalHeaderLabels({tr("Keys"), tr("What")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int i = 0; i < keys.size(); ++i) {
            table->setItem(i, 0, new QTableWidgetItem(keys[i].first));
            table->setItem(i, 1, new QTableWidgetItem(keys[i].second));
        }
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        // The Close button has the reject role, so its click arrives as rejected. Closing only
        // hides the dialog, which belongs to the window, and the stored pointer stays valid for
        // the next call.
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(table);
        layout->addWidget(buttons);
        dialog->resize(560, 520);
        shortcutsDialog_ = dialog;
    }
    shortcutsDialog_->show();
    // show() does nothing for a dialog that is already open, perhaps behind the window; these two
    // calls bring it to the front and give it the keyboard.
    shortcutsDialog_->raise();
    shortcutsDialog_->activateWindow();
}

// ---------------------------------------------------------------- title, unsaved marker

void TfrmMain::UpdateTitle() {
    // The caption as the window has always shown it; what is worked on follows it.
    QString title = caption_;
    // An open project gives its name to the title before the picture does. With the caption "X",
    // the input "/p/cat.png", no project and an unsaved result, the title reads "X — cat.png *".
    const QString file = Steps && !Steps->ProjectPath().isEmpty() ? Steps->ProjectPath() : inputPath_;
    if (!file.isEmpty()) title += QStringLiteral(" \u2014 ") + QFileInfo(file).fileName();
    if (unsavedApply_) title += QStringLiteral(" *");
    setWindowTitle(title);
}

// The flag is changed through here so that the star in the title follows it; ConfirmLeavingResult
// reads the same flag to decide whether to ask.
void TfrmMain::SetUnsaved(bool unsaved) {
    unsavedApply_ = unsaved;
    UpdateTitle();
}

// The button and the menu entry have to agree. The action is tested because this may be called
// before it has been created.
void TfrmMain::EnableApply(bool enabled) {
    btnApply->setEnabled(enabled);
    if (actApply_) actApply_->setEnabled(enabled);
}

// ---------------------------------------------------------------- tooltips and Tab order

void TfrmMain::SetToolTips() {
    // The key names are read from the actions, not written out, so a changed shortcut shows here
    // too. KeysText dereferences its action without a test, hence this runs after CreateMenuBar,
    // which creates actSplit_.
    const QString effects = tr("The effect shown on the picture; choosing one renders it at once. The Effect "
                               "menu offers them by family.");
    labFilter->setToolTip(effects);
    cmbFX->setToolTip(effects);
    shpPro->setToolTip(tr("How much of the picture the run has handed out to its threads"));
    lblSetting->setToolTip(tr("The effect's settings: every change renders the picture again"));
    lblTime->setToolTip(tr("How long the last complete run took"));
    const QString threads = tr("Worker threads: 1 to 8. The count takes effect at the next run.");
    sbThreads->setToolTip(threads);
    lblThreads->setToolTip(threads);
    chkSplit->setToolTip(tr("The original right of the divider, the result left of it; drag the divider (%1)")
                             .arg(KeysText(actSplit_)));
    btnOpen->setToolTip(tr("Open a picture or a project (%1)").arg(KeysText(actOpen_)));
    btnApply->setToolTip(tr("Keep the result as a step over the picture; the next effect works on it (%1)")
                             .arg(KeysText(actApply_)));
    btnToggleFit->setToolTip(
        tr("Fit the picture in the view, or show one picture pixel per screen pixel (%1, %2)")
            .arg(KeysText(actFit_), KeysText(act100_)));
}

// Describes the controls now in the panel. Their slots index the values of FxCurrentId, so this
// has to run after each rebuild of the panel, when the controls and FxCurrentId belong to the same
// effect.
void TfrmMain::SetPanelToolTips() {
    const QString reset = tr("Right-click resets it to the default.");
    const QString resetAll = tr("\"Reset effect to defaults\" in the Effect menu restores every value.");
    // Taken from the built-in definition and not from FxCtrls, which holds the values as the user
    // has tuned them.
    const TGfxValues defaults =
        DefaultsFromDefinition(FxDefinitions[std::size_t(FxCurrentId)], decimalSeparator_);
    // Direct children only: the parts inside a compound control are not visited on their own.
    for (QWidget* w : pnlCtrls->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const std::optional<TControlSlot> slot = pnlCtrls->SlotOf(w);
        // A child without a slot holds no effect value and keeps the tooltip it has.
        if (!slot) continue;
        const std::size_t i = std::size_t(slot->Index);
        QString tip;
        // Sliders and dials know their own range and default, and their tip names the right-click.
        // The kinds further down take the default from `defaults` and point to the menu entry that
        // resets the whole effect.
        if (auto* s = qobject_cast<TqxSliderEdit*>(w)) {
            const int d = s->FloatDecimals();
            tip = tr("%1 to %2, default %3. %4")
                      .arg(Number(s->ValueMin(), d, decimalSeparator_),
                           Number(s->ValueMax(), d, decimalSeparator_),
                           Number(s->DefaultValue(), d, decimalSeparator_), reset);
        } else if (auto* a = qobject_cast<TqxAngleEdit*>(w)) {
            // No decimals are written, so the separator passed here never shows.
            tip = tr("%1\u00b0 to %2\u00b0, default %3\u00b0. %4")
                      .arg(Number(a->ValueMin(), 0, '.'), Number(a->ValueMax(), 0, '.'),
                           Number(a->DefaultValue(), 0, '.'), reset);
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            // The default of a list is a row number; one outside the list leaves the name empty.
            const int d = defaults.GfxInt[i];
            tip = tr("Default: %1. %2")
                      .arg(d >= 0 && d < list->count() ? list->itemText(d) : QString(), resetAll);
        } else if (qobject_cast<QRadioButton*>(w)) {
            // The radio buttons share one value, the index of the chosen button, so each compares
            // its own index with it. A check box has a flag of its own.
            tip = (defaults.GfxRadio == slot->Index ? tr("Chosen by default. %1")
                                                    : tr("Not chosen by default. %1"))
                      .arg(resetAll);
        } else if (qobject_cast<QCheckBox*>(w)) {
            tip = (defaults.GfxBool[i] ? tr("Ticked by default. %1") : tr("Not ticked by default. %1"))
                      .arg(resetAll);
        } else if (qobject_cast<ColorSwatch*>(w)) {
            // Red is in the lowest byte, then green, then blue: 0x336699 gives red 0x99, green
            // 0x66 and blue 0x33, shown as "#996633".
            const TColor c = defaults.GfxColors[i];
            tip = tr("Click to choose the colour; default %1. %2")
                      .arg(QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)).name(), resetAll);
        }
        w->setToolTip(tip);
    }
}

// The controls in the panel are replaced when it is rebuilt for another effect, so the chain has
// to be set again after that; otherwise the new controls are not in their place between the list
// and the thread count.
void TfrmMain::SetTabOrder() {
    // The thread count is a setting like the others: reachable by Tab, set by the arrow keys.
    sbThreads->setFocusPolicy(Qt::StrongFocus);
    // A scroll bar's keys run backwards for a count: Right and Up should give more threads.
    sbThreads->setInvertedControls(false);
    sbThreads->setAccessibleName(tr("Worker threads"));
    lblThreads->setBuddy(sbThreads);
    // Top to bottom, as the column reads: the list, the effect's controls, then the rest.
    std::vector<QWidget*> order{cmbFX};
    // The children come in the order in which the panel holds them. Widgets that do not accept
    // Tab, such as plain labels, are left out of the chain.
    for (QWidget* w : pnlCtrls->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
    for (QWidget* w : std::initializer_list<QWidget*>{sbThreads, chkSplit, btnOpen, btnApply, btnToggleFit})
        order.push_back(w);
    // Each call links one pair, so the pairs go from first to last: A, B, C needs (A, B) and then
    // (B, C). The list always holds cmbFX, so order[k - 1] exists from k = 1 on.
    for (std::size_t k = 1; k < order.size(); ++k) QWidget::setTabOrder(order[k - 1], order[k]);
}

} // namespace rovidiro
