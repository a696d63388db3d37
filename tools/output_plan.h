// Where a batch of pictures writes its results, shared by rovidiro-render --out-dir and the Python
// batch so that both refuse the same collisions for the same reasons.
#pragma once

#include <string>
#include <vector>

namespace rovidiro {

// Where a batch writes the result of `input` inside `outDir`.
std::string BatchOutputPath(const std::string& input, const std::string& outDir);

// The same file on disk (through links, other spellings or hard links); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);

struct TPlannedOutput {
    std::string output;
    std::string refusal; // why this input is not rendered, or "" when it may be
};

// One entry an input, in order. An input is refused when an earlier input already writes its
// output (the message names both), or, without `overwrite`, when its output is one of the inputs.
std::vector<TPlannedOutput> PlanBatchOutputs(const std::vector<std::string>& inputs,
                                             const std::string& outDir, bool overwrite);

} // namespace rovidiro
