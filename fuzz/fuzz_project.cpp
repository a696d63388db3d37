// Project texts: whatever the bytes, a reading gives a project or an error naming why; every step's
// values lie within the effect's built-in ranges, and a project written again reads back to the same
// original, fingerprint and steps.
#include "fuzz/fuzz_support.h"
#include "platform/project_file.h"

#include <cstdint>

using namespace rovidiro;
using rovidiro::fuzz::Check;

// Parses the input once, checks the result, then writes the project out and parses that text again
// to compare the two field by field. Check aborts the process, so each check may rely on those
// before it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const ProjectRead read = ParseProjectText(text, QStringLiteral("/projects"));
    Check(read.project.has_value() == read.error.isEmpty(), "either a project or an error");
    // A nonzero newerVersion must come without a project; zero says nothing either way, as the
    // text may have failed for another reason.
    Check(read.newerVersion == 0 || !read.project, "a newer version is refused");
    if (!read.project) return 0;
    const ProjectFile& project = *read.project;
    Check(project.originalSha256.size() == 64, "a fingerprint of 64 digits");
    for (const TStackStep& s : project.steps) {
        // The record's own GfxId picks the ranges, and is itself checked first.
        fuzz::CheckValuesInRange(s.Step.Values.GfxId, s.Step.Values);
        Check(s.Step.Opacity >= 0 && s.Step.Opacity <= 100, "opacity");
    }
    // This reading gets a different folder from the first, so the path comparison below fails if
    // originalPath depends on that argument.
    const ProjectRead again =
        ParseProjectText(ProjectText(project.originalPath, project.originalSha256, project.steps),
                         QStringLiteral("/elsewhere"));
    Check(again.project.has_value(), "a written project reads back");
    Check(again.project->originalPath == project.originalPath, "the same original");
    Check(again.project->originalSha256 == project.originalSha256, "the same fingerprint");
    // Must precede the loop, which indexes both lists by the first one's size.
    Check(again.project->steps.size() == project.steps.size(), "as many steps");
    for (std::size_t i = 0; i < project.steps.size(); ++i) {
        const TStackStep &a = again.project->steps[i], &b = project.steps[i];
        Check(a.Enabled == b.Enabled, "the same switch");
        Check(a.Step.Seed == b.Step.Seed, "the same seed");
        Check(a.Step.Opacity == b.Step.Opacity, "the same opacity");
        Check(a.Step.Blend == b.Step.Blend, "the same blend");
        Check(a.Step.Values == b.Step.Values, "the same values");
    }
    return 0;
}
