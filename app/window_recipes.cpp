/*
 * Carries an effect's settings out of the window and back, as a command line, as presets of one
 * effect and as recipes of several steps, and fades the shown result over its source. The window
 * reports the start and the end of a run; only a run that completed counts as a shown result, and
 * fading, applying and replaying depend on that. A preset or a recipe step first goes into the
 * panel through ShowValues and is then rendered as an ordinary run. Opacity and blend mode are
 * held here until Apply takes them into a step.
 */
#include "app/window_recipes.h"
#include "app/text_files.h"

#include "app/main_window.h"
#include "app/window_steps.h"
#include "controls/slider_edit.h"
#include "engine/blend_modes.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/fade.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace rovidiro {

namespace {

QString RecipeFilter() {
    return QCoreApplication::translate("WindowRecipes", "Recipes (*.recipe);;All files (*)");
}
QString PresetFilter() {
    return QCoreApplication::translate("WindowRecipes", "Presets (*.preset);;All files (*)");
}

// The untranslated list text. The id indexes the catalogue without a check, so callers make sure
// first that an effect is chosen.
QString EffectName(int id) {
    return QString::fromUtf8(EffectCatalogue()[std::size_t(id)].ListText);
}

// The opacity dialog: our slider control, previewing every change; Cancel puts the old value back.
std::optional<int> AskOpacityWithSlider(QWidget* parent, int current,
                                        const std::function<void(int)>& preview) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Fade"));
    auto* slider = new TqxSliderEdit(&dialog);
    slider->setMinimumSize(220, 24);
    slider->SetEditSize(32);
    slider->SetCaption(QObject::tr("Opacity %"));
    slider->SetFloatDecimals(0);
    slider->SetValueMin(0);
    slider->SetValueMax(100);
    slider->SetValue(current);
    slider->SetDefaultValue(100);
    slider->setFocusPolicy(Qt::StrongFocus);
    // Attached after the starting value is set, so that setting up the slider cannot call the
    // preview.
    slider->OnChange = [&](QWidget*) { preview(slider->IntValue()); };
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(slider);
    layout->addWidget(buttons);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Escape and the window's close button end here as well. The preview has already changed the
    // picture, so the old value has to be shown again, not merely returned.
    if (!accepted) {
        preview(current);
        return std::nullopt;
    }
    return slider->IntValue();
}

} // namespace

// Quotes one word for a POSIX shell. A word made up of harmless characters stays as it is; any
// other, one with a space, '~' or an accented letter for example, is put in single quotes.
QString ShellQuote(const QString& word) {
    static const QString safe =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-");
    // all_of is true for an empty word, which would then vanish from the command; tested apart, it
    // becomes ''.
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return safe.contains(c); }))
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The questions to the user are function members, called wherever an answer is needed, so they can
// be replaced without touching the code that asks. For AskText, AskItem and AskOpacity nullopt
// means cancelled, which keeps an empty text apart from no answer; the two path questions return
// an empty path instead.
WindowRecipes::WindowRecipes(TfrmMain& window) : QObject(&window), w_(window) {
    AskText = [this](const QString& title, const QString& label,
                     const QString& initial) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(&w_, title, label, QLineEdit::Normal, initial, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    AskItem = [this](const QString& title, const QStringList& items) -> std::optional<int> {
        bool ok = false;
        const QString chosen = QInputDialog::getItem(&w_, title, tr("Preset:"), items, 0, false, &ok);
        // The dialog returns the chosen text, so the row is looked up again; of two equal texts
        // the first is taken.
        return ok ? std::optional<int>(int(items.indexOf(chosen))) : std::nullopt;
    };
    AskOpenPath = [this](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(&w_, title, QString(), filter);
    };
    AskSavePath = [this](const QString& title, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(&w_, title, suggested, filter);
    };
    // The preview goes through SetOpacity, so the picture follows the slider while the dialog is
    // open.
    AskOpacity = [this](int current) {
        return AskOpacityWithSlider(&w_, current, [this](int p) { SetOpacity(p); });
    };
}

WindowRecipes::~WindowRecipes() = default;

// Puts the entries into the view's context menu and keeps their pointers in entries_, from which
// the menu bar takes the same actions. It therefore has to run before CreateMenuBar.
void WindowRecipes::AddContextMenuEntries() {
    QWidget* view = w_.View();
    auto separator = [view, this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        view->addAction(s);
    };
    auto add = [view, this](const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        view->addAction(a);
        return a;
    };
    separator();
    presetsMenu_ = new QMenu(tr("Presets"), &w_);
    // Filled each time it is about to open, so a change of effect or a preset saved, renamed or
    // deleted in between needs no notice to the menu.
    connect(presetsMenu_, &QMenu::aboutToShow, this, [this] { FillPresetsMenu(); });
    view->addAction(presetsMenu_->menuAction());
    entries_.presets = presetsMenu_;
    entries_.savePreset = add(tr("Save settings as preset\u2026"), [this] { SavePresetAsked(); });
    entries_.managePresets = add(tr("Manage presets\u2026"), [this] { ManagePresets(); });
    entries_.importPreset = add(tr("Import preset\u2026"), [this] { ImportPresetAsked(); });
    entries_.exportPreset = add(tr("Export preset\u2026"), [this] { ExportPresetAsked(); });
    separator();
    entries_.saveRecipe = add(tr("Save recipe\u2026"), [this] { SaveRecipeAs(); });
    entries_.openRecipe = add(tr("Open recipe\u2026"), [this] { OpenRecipeAsked(); });
    separator();
    entries_.fade = add(tr("Fade\u2026"), [this] { Fade(); });
    entries_.commandLine = add(tr("Copy as command line"), [this] { CopyCommandLine(); });
}

// ---------------------------------------------------------------- hooks of the window

void WindowRecipes::RunStarting() {
    resultShown_ = false;
    ForgetUnfaded();
    if (pinnedSeed_) w_.Scheduler().GfxRandomSeed = *pinnedSeed_;
}

void WindowRecipes::RunEnded() {
    const TGfxScheduler& s = w_.Scheduler();
    // resultShown_ stays false here. TunedStep then gives the step opacity 0, and a recipe being
    // replayed stops.
    if (s.GfxState == kGfxStopRequested || !s.GfxFailures.empty())
        return; // stopped or failed: not a complete result
    // Set before the fade, because ShowFaded returns at once while no result is shown.
    resultShown_ = true;
    if (opacity_ != kFullOpacity) ShowFaded();
}

void WindowRecipes::ForgetUnfaded() {
    unfaded_.Clear();
    unfadedValid_ = false;
}

// Collects what Apply needs to record the current effect as a step: its definition, the values in
// it, the seed of the run, the opacity and the blend mode.
TRecipeStep WindowRecipes::TunedStep() const {
    const int id = CurrentEffect() >= 0 ? CurrentEffect() : w_.FxCurrentId;
    TRecipeStep step;
    // The panel is read only when it shows this very effect; otherwise the stored definition holds
    // the latest values.
    step.Definition =
        id == w_.FxPanelId ? w_.EffectSettingsText().toStdString() : w_.FxCtrls[std::size_t(id)];
    // Parsed from the text just taken, so that the step's values and its definition cannot differ.
    step.Values = CheckDefinition(step.Definition).Values;
    // The scheduler still holds the seed of the last run, so replaying the step repeats its
    // pattern. Other effects record no seed.
    if (EffectUsesSeed(id)) step.Seed = w_.Scheduler().GfxRandomSeed;
    // Apply without a fresh result keeps the source as it is: a step faded to nothing.
    step.Opacity = resultShown_ ? opacity_ : 0;
    step.Blend = kBlendModes[std::size_t(blend_)];
    return step;
}

// The fade belongs to the step just made; the next effect starts at full opacity with the first
// blend mode and has no result yet.
void WindowRecipes::Applied() {
    opacity_ = kFullOpacity;
    blend_ = 0;
    ForgetResult();
}

// Until a fade makes a copy, the view's picture is the result itself. The reference may therefore
// be to the view's own bitmap, and has to be used before a run or a fade changes it.
const Bitmap24& WindowRecipes::UnfadedResult() const {
    return unfadedValid_ ? unfaded_ : w_.View()->Picture();
}

void WindowRecipes::ForgetResult() {
    resultShown_ = false;
    ForgetUnfaded();
}

// Nothing of the previous picture's result or fade carries over. The path is kept absolute for
// CommandLineText, which writes it into the command.
void WindowRecipes::PictureOpened(const QString& path) {
    openedPath_ = QFileInfo(path).absoluteFilePath();
    opacity_ = kFullOpacity;
    blend_ = 0;
    resultShown_ = false;
    ForgetUnfaded();
}

// ---------------------------------------------------------------- settings, command line, fade

int WindowRecipes::CurrentEffect() const {
    // Gives "no effect" as -1, so callers test for >= 0 before they index with the id.
    return w_.FxPanelId == kNoPanel ? -1 : w_.FxPanelId;
}

std::optional<std::uint64_t> WindowRecipes::SeedOfCurrentRun() const {
    if (!EffectUsesSeed(CurrentEffect())) return std::nullopt;
    return w_.Scheduler().GfxRandomSeed;
}

// Shows the message itself, so callers return without another one.
bool WindowRecipes::NeedEffect() {
    if (CurrentEffect() >= 0) return true;
    w_.ShowMessage(tr("Choose an effect first: presets belong to an effect."));
    return false;
}

// The settings as one step line, or "" without an effect. The opacity and blend mode are taken as
// they are set, whether or not a result is shown; TunedStep, by contrast, writes 0 without one.
QString WindowRecipes::CopiedSettingsText() const {
    const QString definition = w_.EffectSettingsText();
    if (definition.isEmpty()) return {};
    TRecipeStep step;
    step.Definition = definition.toStdString();
    step.Seed = SeedOfCurrentRun();
    step.Opacity = opacity_;
    step.Blend = kBlendModes[std::size_t(blend_)];
    return QString::fromStdString(WriteStepLine(step));
}

QString WindowRecipes::CommandLineText() const {
    const QString definition = w_.EffectSettingsText();
    if (definition.isEmpty()) return {};
    QStringList words{QStringLiteral("rovidiro-render"), QStringLiteral("--threads"),
                      QString::number(w_.ThreadsBar()->value())};
    // With the seed of the last run the command repeats the random pattern on the screen.
    if (const auto seed = SeedOfCurrentRun()) words << QStringLiteral("--seed") << QString::number(*seed);
    if (opacity_ != kFullOpacity) words << QStringLiteral("--opacity") << QString::number(opacity_);
    if (blend_ != 0) {
        const std::string_view mode = BlendModeName(kBlendModes[std::size_t(blend_)]);
        words << QStringLiteral("--blend") << QString::fromLatin1(mode.data(), qsizetype(mode.size()));
    }
    // Absolute, so that the command works from any folder; after "--", so that a name starting
    // with '-' is not taken for an option.
    words << QStringLiteral("--definition") << definition << QStringLiteral("--")
          << (openedPath_.isEmpty() ? QStringLiteral("INPUT.png") : openedPath_)
          << QStringLiteral("result.png");
    QStringList quoted;
    for (const QString& word : words) quoted << ShellQuote(word);
    return quoted.join(QLatin1Char(' '));
}

void WindowRecipes::CopyCommandLine() {
    const QString command = CommandLineText();
    if (command.isEmpty()) {
        w_.ShowMessage(tr("Choose an effect first: its settings are what the command renders."));
        return;
    }
    QGuiApplication::clipboard()->setText(command);
    // The command starts from the opened file, not from the steps already applied, so with enabled
    // steps its result differs from the view; the user is told, after the copy has been made.
    if (const std::size_t applied = Recipe().size(); applied > 0)
        w_.ShowMessage(tr("The command renders the current effect on the opened picture; the %1 applied "
                          "steps before it are not part of it. Save a recipe for the whole chain.")
                           .arg(applied));
}

void WindowRecipes::SetOpacity(int opacity) {
    opacity_ = std::clamp(opacity, 0, kFullOpacity);
    ShowNextStepComposition();
    ShowFaded();
}

void WindowRecipes::SetBlend(int blend) {
    // blend_ indexes kBlendModes without a further check wherever it is used, so it is clamped to
    // the table here: with N modes, 0 to N - 1.
    blend_ = std::clamp(blend, 0, int(kBlendModes.size()) - 1);
    ShowNextStepComposition();
    ShowFaded();
}

void WindowRecipes::ShowNextStepComposition() {
    // The Steps dock shows the next step's opacity and blend mode while no step is edited.
    if (w_.Steps && w_.Steps->Editing() < 0) w_.Steps->Dock()->SetComposition(opacity_, blend_);
}

// Takes over the values without redrawing the picture or telling the dock, which SetOpacity and
// SetBlend both do.
void WindowRecipes::SetComposition(int opacity, int blend) {
    opacity_ = std::clamp(opacity, 0, kFullOpacity);
    blend_ = std::clamp(blend, 0, int(kBlendModes.size()) - 1);
}

// Every fade starts from the unfaded copy and never from the picture shown, so fades do not add
// up: 50 and then 80 shows the result at 80, not at 40.
void WindowRecipes::ShowFaded() {
    if (!resultShown_ || !w_.Scheduler().Idle()) return; // a run in progress is faded when it ends
    PictureView& view = *w_.View();
    Bitmap24& shown = view.Picture();
    // Kept only once a fade is asked for: until then the picture shown is the result itself.
    if (!unfadedValid_) {
        // With nothing to fade, the memory for a second picture is saved. Once a copy exists this
        // shortcut no longer applies, because going back to full opacity has to restore the
        // result.
        if (opacity_ == kFullOpacity && blend_ == 0) return;
        // Copied before the blend below writes over the view's picture, the only place where the
        // result exists until now.
        unfaded_ = shown;
        unfadedValid_ = true;
    }
    shown = unfaded_;
    // Blends with the scheduler's source, the picture the effect was run on, at the same size as
    // the result.
    BlendInto(w_.Scheduler().GfxSource, shown, kBlendModes[std::size_t(blend_)], opacity_);
    view.PictureChanged(QRect(0, 0, shown.Width(), shown.Height()));
}

void WindowRecipes::Fade() {
    // While a step is edited, the fade is the step's own opacity, an edit of the stack.
    if (w_.Steps && w_.Steps->Editing() >= 0) {
        // Noted before the dialog opens, so the answer goes to the step that was being edited
        // then.
        const int k = w_.Steps->Editing();
        if (const std::optional<int> chosen = AskOpacity(opacity_)) w_.Steps->SetOpacity(k, *chosen);
        return;
    }
    if (const std::optional<int> chosen = AskOpacity(opacity_)) SetOpacity(*chosen);
}

// ---------------------------------------------------------------- recipes

std::vector<TRecipeStep> WindowRecipes::Recipe() const {
    // Steps that are switched off are left out, so they are neither saved nor counted.
    return w_.Steps ? w_.Steps->EnabledSteps() : std::vector<TRecipeStep>{};
}

bool WindowRecipes::SaveRecipe(const QString& path) {
    const std::vector<TRecipeStep> steps = Recipe();
    if (steps.empty()) {
        w_.ShowMessage(
            tr("There are no applied steps yet: the steps up to the current one form the recipe."));
        return false;
    }
    if (const QString error = WriteTextFile(path, QByteArray::fromStdString(WriteRecipe(steps)));
        !error.isEmpty()) {
        w_.ShowMessage(error);
        return false;
    }
    return true;
}

void WindowRecipes::SaveRecipeAs() {
    if (Recipe().empty()) {
        // With no steps SaveRecipe returns after its message and never uses the empty path.
        SaveRecipe(QString()); // says why
        return;
    }
    const QString path = AskSavePath(tr("Save recipe"), QStringLiteral("recipe.recipe"), RecipeFilter());
    if (!path.isEmpty()) SaveRecipe(path);
}

void WindowRecipes::OpenRecipeAsked() {
    if (!w_.PictureLoaded) {
        // Without a picture OpenRecipe returns after its message and never reads the empty path.
        OpenRecipe(QString()); // says why
        return;
    }
    const QString path = AskOpenPath(tr("Open recipe"), RecipeFilter());
    if (!path.isEmpty()) OpenRecipe(path);
}

// Handles the window's events while it waits, so the window stays alive and can take in the end of
// the run. The user can therefore start other commands meanwhile, which is why OpenRecipe guards
// itself with replaying_.
void WindowRecipes::WaitForRun() {
    while (!w_.FxThreadDone) w_.WaitForEvents();
}

// Puts the values into the stored definition of their effect and shows that effect in the panel.
// It starts no run; callers do that next.
void WindowRecipes::ShowValues(const TGfxValues& values) {
    const int id = values.GfxId;
    // First of all, the values of the panel still on the screen are stored, since the rebuild
    // below would lose them. If it is the same effect, the new values then replace them.
    w_.StorePanelValues();
    w_.FxCtrls[std::size_t(id)] =
        WriteBackDefinition(w_.FxCtrls[std::size_t(id)], values, w_.DecimalSeparator());
    // BuildPanel is given no effect, so FxCurrentId has to name the new one beforehand. FxPanelId,
    // the effect whose controls are in the panel, follows once they are built.
    w_.FxCurrentId = id;
    w_.EffectList()->setCurrentIndex(id);
    w_.BuildPanel(w_.Panel(), 0, 0);
    w_.FxPanelId = id;
    w_.UpdateActions();
}

// Replays the steps one after another as a user would: show the values, run, set the opacity,
// apply. Each step works on the result of the one before. Returns true only if every run
// completed; steps applied before a failure stay.
bool WindowRecipes::OpenRecipe(const QString& path) {
    if (!w_.PictureLoaded) {
        w_.ShowMessage(tr("Open a picture first: a recipe is applied to it step by step."));
        return false;
    }
    // A second call can arrive through the events handled in WaitForRun; it is refused without a
    // message.
    if (replaying_) return false;
    QByteArray bytes;
    // One byte over the limit is read, so that a file that is too long reaches the parser as too
    // long and not cut to a permitted size.
    if (const QString error = ReadTextFile(path, qint64(kMaxRecipeBytes) + 1, bytes); !error.isEmpty()) {
        w_.ShowMessage(error);
        return false;
    }
    const TRecipeParse recipe = ParseRecipe(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!recipe.Steps) {
        w_.ShowMessage(tr("Cannot open the recipe %1: %2").arg(path, QString::fromStdString(recipe.Error)));
        return false;
    }
    if (!recipe.Warnings.empty()) {
        QStringList lines;
        for (const std::string& warning : recipe.Warnings) lines << QString::fromStdString(warning);
        w_.ShowMessage(tr("The recipe %1 holds values outside their ranges; they are clamped:\n%2")
                           .arg(path, lines.join(QLatin1Char('\n'))));
    }
    replaying_ = true;
    // The recipe's steps follow the final picture: an edited step's editing ends, its render first.
    if (w_.Steps) {
        w_.Steps->Select(-1);
        w_.Steps->WaitForRender();
    }
    // A run the user had started must not end in the middle of the replay and be taken for a
    // step's result.
    w_.StopThreads();
    bool complete = true;
    for (std::size_t i = 0; i < recipe.Steps->size() && complete; ++i) {
        const TRecipeStep& step = (*recipe.Steps)[i];
        ShowValues(step.Values);
        // The run itself ends unfaded, whatever opacity was set before; the step's own opacity is
        // set once the run has completed.
        opacity_ = kFullOpacity;
        pinnedSeed_ = step.Seed; // without one a random step draws a new seed, as any run does
        w_.StartRun();
        WaitForRun();
        // Released at once, so that the user's later runs are not tied to this step's seed.
        pinnedSeed_.reset();
        // RunEnded sets this only for a run that was neither stopped nor failed.
        complete = resultShown_;
        if (!complete) {
            w_.ShowMessage(tr("The recipe stopped at step %1 of %2: its run did not complete.")
                               .arg(i + 1)
                               .arg(recipe.Steps->size()));
            break;
        }
        // Comes before Apply, because TunedStep reads the opacity for the new step and Applied
        // then sets it back to full.
        SetOpacity(step.Opacity);
        w_.btnApplyClick();
    }
    replaying_ = false;
    return complete;
}

// ---------------------------------------------------------------- presets

void WindowRecipes::FillPresetsMenu() {
    // Deletes the entries of the last opening together with their connections.
    presetsMenu_->clear();
    const int id = CurrentEffect();
    if (id < 0) {
        presetsMenu_->addAction(tr("Choose an effect first"))->setEnabled(false);
        return;
    }
    const std::vector<PresetEntry> entries = presets_.List(id);
    if (entries.empty())
        presetsMenu_->addAction(tr("No presets of %1 yet").arg(EffectName(id)))->setEnabled(false);
    for (const PresetEntry& e : entries) {
        // The handler keeps its own copy of the path, since `entries` is gone when the user
        // clicks.
        const QString path = e.Path;
        connect(presetsMenu_->addAction(e.Name), &QAction::triggered, this,
                [this, path] { LoadPreset(path); });
    }
}

bool WindowRecipes::SavePreset(const QString& name) {
    if (!NeedEffect()) return false;
    // The name goes to the store unchecked; if the store refuses it, its reason is what the user
    // sees.
    const QString error = presets_.Save(CurrentEffect(), name, w_.EffectSettingsText().toStdString());
    if (!error.isEmpty()) w_.ShowMessage(error);
    return error.isEmpty();
}

bool WindowRecipes::LoadPreset(const QString& path) {
    if (!NeedEffect()) return false;
    // Read is told the current effect, because the values are shown under the id they carry and a
    // preset belongs to one effect.
    const LoadedPreset preset = PresetStore::Read(path, CurrentEffect());
    if (!preset.Error.isEmpty()) {
        w_.ShowMessage(preset.Error);
        return false;
    }
    if (!preset.Warnings.isEmpty())
        w_.ShowMessage(tr("The preset \"%1\" holds values outside their ranges; they are clamped:\n%2")
                           .arg(preset.Name, preset.Warnings.join(QLatin1Char('\n'))));
    // A preset is a change of settings, not a step: the run renders it, and the user decides
    // whether to apply it.
    ShowValues(preset.Values);
    w_.StartRun();
    return true;
}

bool WindowRecipes::ImportPreset(const QString& path) {
    if (!NeedEffect()) return false;
    const int id = CurrentEffect();
    const LoadedPreset preset = PresetStore::Read(path, id);
    if (!preset.Error.isEmpty()) {
        w_.ShowMessage(tr("Cannot import the preset: %1").arg(preset.Error));
        return false;
    }
    // A name too long for the store is cut, and so is the base of "Name (2)", so that a long name can
    // be imported twice.
    QString name = PresetStore::FittingName(preset.Name);
    // Counts up until the name is free, so an import never replaces a preset: "Soft", then "Soft
    // (2)", then "Soft (3)". The name is fitted anew each time, with room for the number.
    for (int n = 2; presets_.Exists(id, name); ++n)
        name = PresetStore::FittingName(preset.Name, QStringLiteral(" (%1)").arg(n));
    // Stored over the built-in definition: a hand-edited range in the file never reaches the store.
    const std::string definition = WriteBackDefinition(FxDefinitions[std::size_t(id)], preset.Values, '.');
    if (const QString error = presets_.Save(id, name, definition); !error.isEmpty()) {
        w_.ShowMessage(error);
        return false;
    }
    if (!preset.Warnings.isEmpty())
        w_.ShowMessage(tr("Imported the preset \"%1\"; values outside their ranges were clamped:\n%2")
                           .arg(name, preset.Warnings.join(QLatin1Char('\n'))));
    return true;
}

// Finds the preset by its exact name in the current effect's list, reads it and writes it to
// `path` as a file of its own.
bool WindowRecipes::ExportPreset(const QString& name, const QString& path) {
    if (!NeedEffect()) return false;
    const int id = CurrentEffect();
    const std::vector<PresetEntry> entries = presets_.List(id);
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const PresetEntry& e) { return e.Name == name; });
    if (it == entries.end()) {
        w_.ShowMessage(tr("There is no preset \"%1\" of %2.").arg(name, EffectName(id)));
        return false;
    }
    const LoadedPreset preset = PresetStore::Read(it->Path, id);
    if (!preset.Error.isEmpty()) {
        w_.ShowMessage(preset.Error);
        return false;
    }
    // Written over the built-in definition with '.', as on import, so the file does not depend on
    // the ranges in the stored text or on the user's decimal separator.
    const std::string text = WritePresetText(
        name.toStdString(), WriteBackDefinition(FxDefinitions[std::size_t(id)], preset.Values, '.'));
    if (const QString error = WriteTextFile(path, QByteArray::fromStdString(text)); !error.isEmpty()) {
        w_.ShowMessage(error);
        return false;
    }
    return true;
}

void WindowRecipes::SavePresetAsked() {
    if (!NeedEffect()) return;
    const std::optional<QString> name = AskText(tr("Save settings as preset"), tr("Name:"), QString());
    // Only a cancelled dialog is passed over; an empty name goes on to the store like any other.
    if (name) SavePreset(*name);
}

void WindowRecipes::ImportPresetAsked() {
    if (!NeedEffect()) return;
    const QString path = AskOpenPath(tr("Import preset"), PresetFilter());
    if (!path.isEmpty()) ImportPreset(path);
}

void WindowRecipes::ExportPresetAsked() {
    if (!NeedEffect()) return;
    QStringList names;
    for (const PresetEntry& e : presets_.List(CurrentEffect())) names << e.Name;
    if (names.isEmpty()) {
        w_.ShowMessage(
            tr("There are no presets of %1 yet: save one first.").arg(EffectName(CurrentEffect())));
        return;
    }
    const std::optional<int> chosen = AskItem(tr("Export preset"), names);
    // Besides a cancelled dialog, this catches -1, the row of a text not found in the list, before
    // it is used as an index.
    if (!chosen || *chosen < 0) return;
    const QString& name = names[*chosen];
    const QString path = AskSavePath(tr("Export preset"), name + QStringLiteral(".preset"), PresetFilter());
    if (!path.isEmpty()) ExportPreset(name, path);
}

// The button handlers refer to local variables of this function. That holds because exec() returns
// only when the dialog is closed, so show() could not take its place.
void WindowRecipes::ManagePresets() {
    if (!NeedEffect()) return;
    const int id = CurrentEffect();
    QDialog dialog(&w_);
    dialog.setWindowTitle(tr("Presets of %1").arg(EffectName(id)));
    auto* list = new QListWidget(&dialog);
    // Reads the names from the store again each time. Clearing the list deletes its items, so the
    // handlers copy the chosen name before they call this.
    auto refill = [&] {
        list->clear();
        for (const PresetEntry& e : presets_.List(id)) list->addItem(e.Name);
    };
    refill();
    auto* rename = new QPushButton(tr("Rename\u2026"), &dialog);
    auto* remove = new QPushButton(tr("Delete"), &dialog);
    auto* close = new QPushButton(tr("Close"), &dialog);
    connect(rename, &QPushButton::clicked, &dialog, [&] {
        // There is no current item in an empty list or, after a refill, until the user picks a
        // row.
        if (!list->currentItem()) return;
        const QString old = list->currentItem()->text();
        const std::optional<QString> name = AskText(tr("Rename preset"), tr("New name:"), old);
        if (!name) return;
        if (const QString error = presets_.Rename(id, old, *name); !error.isEmpty()) w_.ShowMessage(error);
        // Refilled after a failure too, so the list shows what the store really holds.
        refill();
    });
    connect(remove, &QPushButton::clicked, &dialog, [&] {
        if (!list->currentItem()) return;
        const QString name = list->currentItem()->text();
        // Closing the question in any way other than Yes keeps the preset.
        if (QMessageBox::question(&dialog, tr("Delete preset"), tr("Delete the preset \"%1\"?").arg(name)) !=
            QMessageBox::Yes)
            return;
        if (const QString error = presets_.Remove(id, name); !error.isEmpty()) w_.ShowMessage(error);
        refill();
    });
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Created without a parent; addLayout below hands it to the dialog's layout, which then owns
    // it.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(rename);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addLayout(buttons);
    dialog.exec();
}

} // namespace rovidiro
