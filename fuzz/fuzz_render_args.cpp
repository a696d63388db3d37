// rovidiro-render's command line: the input split at line breaks into arguments. A parsed request
// must be one the render can run: a known, available effect, 1..8 threads, every value in range.
// The first line is also read as NAME=VALUE and set directly on an effect the input's length picks,
// and as the settings text of --definition.
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "tools/render_options.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace rovidiro;

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckValuesInRange(const RenderRequest& r) {
    Check(r.effectId >= 0 && r.effectId < kEffectCount, "effect id");
    Check(r.values.GfxId == r.effectId, "GfxId is the effect");
    for (const TParameter& p : EffectParameters(r.effectId)) {
        const std::size_t slot =
            std::size_t(std::atoi(p.SlotName.c_str() + p.SlotName.find_first_of("0123456789")));
        double v = 0;
        if (p.SlotName.rfind("int", 0) == 0)
            v = r.values.GfxInt[slot];
        else if (p.SlotName.rfind("float", 0) == 0)
            v = r.values.GfxFloat[slot];
        else
            v = r.values.GfxBool[slot];
        if (p.Kind == 'F')
            Check(std::isfinite(v) && v >= float(p.Min) && v <= float(p.Max), "float out of range");
        else
            Check(v >= p.Min && v <= p.Max && v == std::trunc(v), "whole number out of range");
    }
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
