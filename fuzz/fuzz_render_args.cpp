// rovidiro-render's command line: the input split at line breaks into arguments. A parsed request
// must be one the render can run: a known, available effect, 1..8 threads, every value in range.
// The first line is also read as NAME=VALUE and set directly on an effect the input's length picks,
// and as the settings text of --definition.
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "fuzz/fuzz_support.h"
#include "tools/output_plan.h"
#include "tools/render_options.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace rovidiro;
using rovidiro::fuzz::Check;

namespace {

void CheckValuesInRange(const RenderRequest& r) {
    fuzz::CheckValuesInRange(r.effectId, r.values);
    Check(r.values.GfxId == r.effectId, "GfxId is the effect");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    if (size == 0) args.clear();

    const ParseOutcome outcome = ParseRenderArguments(args);
    Check(outcome.request.has_value() != !outcome.error.empty(), "either a request or an error");
    if (outcome.request && !outcome.request->list) {
        const RenderRequest& r = *outcome.request;
        Check(r.threads >= 1 && r.threads <= 8, "threads");
        CheckValuesInRange(r);
        Check(!r.inputs.empty(), "no input");
        if (!r.outDir.empty())
            for (const std::string& input : r.inputs)
                Check(BatchOutputPath(input, r.outDir).rfind(r.outDir, 0) == 0,
                      "a batch output outside its folder");
        else
            Check(r.inputs.size() == 1, "one input without --out-dir");
    }

    if (!args.empty()) {
        RenderRequest r;
        r.effectId = int(size % kEffectCount);
        r.values = ValuesFromDefinition(FxDefinitions[std::size_t(r.effectId)], '.');
        const std::string& line = args[0];
        const std::size_t eq = line.find('=');
        const std::string name = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        const std::size_t warnings = r.warnings.size();
        const std::string error = SetParameter(r, name, value);
        if (error.empty())
            CheckValuesInRange(r);
        else
            Check(r.warnings.size() == warnings, "a refused value warns");
    }
    return 0;
}
