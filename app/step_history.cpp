/*
 * Each command replays whole step lists through one callback, and a run of edits to the same value
 * folds into the oldest command.
 */
#include "app/step_history.h"

#include <utility>

namespace rovidiro {

StepsEditCommand::StepsEditCommand(const QString& text, std::vector<TStackStep> before,
                                   std::vector<TStackStep> after, int selectedBefore, int selectedAfter,
                                   Show show, bool shownAlready, TEditMerge merge)
    : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)),
      selectedBefore_(selectedBefore), selectedAfter_(selectedAfter), show_(std::move(show)),
      skipRedo_(shownAlready), merge_(merge) {}

void StepsEditCommand::undo() {
    show_(before_, selectedBefore_);
}

void StepsEditCommand::redo() {
    // QUndoStack::push() calls redo() at once, so the flag skips just that first call.
    if (std::exchange(skipRedo_, false)) return;
    show_(after_, selectedAfter_);
}

bool StepsEditCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const StepsEditCommand*>(other);
    if (!next || next->merge_ != merge_ || merge_.Step < 0) return false;
    // before_ stays, so one undo reverts the whole run: 5 to 6, then 6 to 9, becomes 5 to 9.
    after_ = next->after_;
    selectedAfter_ = next->selectedAfter_;
    return true;
}

} // namespace rovidiro
