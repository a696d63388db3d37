// What the window keeps of a user's tuning: the seed of each displayed run, the applied steps as a
// recipe (saved, opened and replayed as undoable Apply steps), the fade of the current result,
// presets of the current effect, and the copied settings and command line that rovidiro-render
// reproduces exactly. Its actions live in the view's context menu.
#pragma once

#include "app/preset_store.h"
#include "engine/bitmap24.h"
#include "engine/recipe.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace rovidiro {

class TfrmMain;

class WindowRecipes : public QObject {
    Q_OBJECT
  public:
    explicit WindowRecipes(TfrmMain& window);
    ~WindowRecipes() override;

    // Adds the presets, recipe, fade and command-line entries to the view's context menu, each group
    // after a separator; the window calls it where the entries belong in its menu.
    void AddContextMenuEntries();
    // The same entries, for the window's menu bar.
    struct MenuEntries {
        QMenu* presets = nullptr;
        QAction *savePreset = nullptr, *managePresets = nullptr, *importPreset = nullptr,
                *exportPreset = nullptr, *saveRecipe = nullptr, *openRecipe = nullptr, *fade = nullptr,
                *commandLine = nullptr;
    };
    const MenuEntries& Entries() const { return entries_; }

    // Hooks of the window.
    void RunStarting();  // before the scheduler starts a generation: a replayed step pins its seed
    void RunEnded();     // after the last worker of a run has reported
    void Applied();      // after Apply: the next step starts at full opacity
    void ForgetResult(); // the view shows another picture than the last run's (an undo, a step edited)
    void PictureOpened(const QString& path);

    // The settings text Ctrl+Shift+C copies: the definition with its values, after seed= for a random
    // effect and opacity= when faded; rovidiro-render --definition reads it.
    QString CopiedSettingsText() const;
    // The rovidiro-render call for the current effect and values, quoted for a POSIX shell.
    QString CommandLineText() const;
    void CopyCommandLine();

    // Fade of the current result over the current source, 0..100, and the blend mode it is laid
    // over it with (an index into kBlendModes).
    int Opacity() const { return opacity_; }
    int Blend() const { return blend_; }
    void SetOpacity(int opacity);
    void SetBlend(int blend);
    // Both, for the next result, without touching the one shown.
    void SetComposition(int opacity, int blend);
    void Fade();
    // The tuned effect as a step: its definition with the values, its seed, opacity and blend mode.
    TRecipeStep TunedStep() const;
    // Shows the values in the panel of their effect, as if the user had set them.
    void ShowValues(const TGfxValues& values);
    // Whether the view shows the last run's complete result, faded as set.
    bool ResultShown() const { return resultShown_; }
    // The last complete run's result before its fade and blend.
    const Bitmap24& UnfadedResult() const;

    // The enabled steps, in order.
    std::vector<TRecipeStep> Recipe() const;
    bool SaveRecipe(const QString& path);
    bool OpenRecipe(const QString& path);
    void SaveRecipeAs();
    void OpenRecipeAsked();

    PresetStore& Presets() { return presets_; }
    bool SavePreset(const QString& name);
    bool LoadPreset(const QString& path);
    bool ImportPreset(const QString& path);
    bool ExportPreset(const QString& name, const QString& path);
    void SavePresetAsked();
    void ImportPresetAsked();
    void ExportPresetAsked();
    void ManagePresets();

    // Seams for the dialogs: each returns nullopt (or an empty path) when the user cancels.
    std::function<std::optional<QString>(const QString& title, const QString& label, const QString& initial)>
        AskText;
    std::function<std::optional<int>(const QString& title, const QStringList& items)> AskItem;
    std::function<QString(const QString& title, const QString& filter)> AskOpenPath;
    std::function<QString(const QString& title, const QString& suggested, const QString& filter)> AskSavePath;
    std::function<std::optional<int>(int current)> AskOpacity;

  private:
    void FillPresetsMenu();
    int CurrentEffect() const; // -1 before an effect is chosen
    std::optional<std::uint64_t> SeedOfCurrentRun() const;
    bool NeedEffect();
    void WaitForRun();
    void ShowFaded();
    void ShowNextStepComposition();
    void ForgetUnfaded();

    TfrmMain& w_;
    PresetStore presets_;
    QMenu* presetsMenu_ = nullptr;
    MenuEntries entries_;
    int opacity_ = 100;
    int blend_ = 0;
    // The displayed picture is a complete run of the current settings, faded at opacity_ over the
    // source. Its unfaded form is kept from the first fade on: a full-size copy only when one is used.
    bool resultShown_ = false;
    Bitmap24 unfaded_;
    bool unfadedValid_ = false;
    QString openedPath_;
    std::optional<std::uint64_t> pinnedSeed_;
    bool replaying_ = false;
};

// Quotes a word for a POSIX shell; words of only safe characters stay as they are.
QString ShellQuote(const QString& word);

} // namespace rovidiro
