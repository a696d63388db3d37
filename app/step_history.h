// Undo and redo of the steps: every edit of the stack (a step applied, ticked off or on, moved,
// deleted, its values, opacity or blend mode changed) is one command holding the steps before and
// after it. Steps are text, so the snapshots are small; the pictures stay in the stack's cache.
#pragma once

#include "engine/step_stack.h"

#include <QUndoCommand>

#include <functional>
#include <vector>

namespace rovidiro {

// Consecutive edits of one value of one step (a slider dragged) merge into one command.
struct TEditMerge {
    int Step = -1;
    int Control = -1; // which value: a parameter slot, or the opacity or the blend mode
    bool operator==(const TEditMerge&) const = default;
};

class StepsEditCommand : public QUndoCommand {
  public:
    // `show(steps, selected)` puts a state in place; the first redo may be skipped when the window
    // already shows the state (a live edit, an Apply whose result is on screen).
    using Show = std::function<void(const std::vector<TStackStep>& steps, int selected)>;
    StepsEditCommand(const QString& text, std::vector<TStackStep> before, std::vector<TStackStep> after,
                     int selectedBefore, int selectedAfter, Show show, bool shownAlready,
                     TEditMerge merge = {});

    void undo() override;
    void redo() override;
    int id() const override { return merge_.Step >= 0 ? kMergeId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

    const std::vector<TStackStep>& After() const { return after_; }

  private:
    static constexpr int kMergeId = 0x5733;
    std::vector<TStackStep> before_, after_;
    int selectedBefore_, selectedAfter_;
    Show show_;
    bool skipRedo_;
    TEditMerge merge_;
};

} // namespace rovidiro
