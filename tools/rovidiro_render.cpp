// rovidiro-render: renders picture files with one effect through the real block scheduler.
#include "engine/headless_render.h"
#include "engine/step_stack.h"
#include "platform/picture_io.h"
#include "platform/project_file.h"
#include "rovidiro_version.h"
#include "tools/ending_signals.h"
#include "tools/output_plan.h"
#include "tools/recipe_options.h"
#include "tools/render_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>

#include <sys/stat.h>

using namespace rovidiro;

namespace {

// The process exit codes, which scripts can rely on, so the numbers should stay as they are.
// RenderOne, RenderBatch and RenderProject return them and main passes them on unchanged.
enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2, kInputUnreadable = 3, kOutputNotWritable = 4 };

// Messages go to standard error, which leaves standard output to the progress lines, times and
// listings.
void Complain(const std::string& text) {
    std::cerr << "rovidiro-render: " << text << "\n";
}

// A file name as Qt will use it, or nothing when Qt cannot represent it: names are read as UTF-8,
// and one with other bytes would name another file or none.
std::optional<QString> QtPath(const std::string& bytes) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(bytes));
    // Bytes that are not valid UTF-8 are replaced when decoded, so encoding the result again gives
    // different bytes. Comparing the round trip with the original finds such names without a
    // separate validator.
    if (QFile::encodeName(path).toStdString() != bytes) return std::nullopt;
    return path;
}

std::string NotUtf8(const std::string& verb, const std::string& name) {
    return "Cannot " + verb + " \"" + name +
           "\": its name is not valid UTF-8, which this program cannot handle; "
           "rename the file.";
}

// Renders one input into one output; prints any failure and returns its exit code.
int RenderOne(const RenderRequest& r, const std::string& input, const std::string& output, std::uint64_t seed,
              std::int64_t& elapsedMs) {
    const std::optional<QString> in = QtPath(input), out = QtPath(output);
    // The comma operator prints the message first and then yields the exit code as the returned
    // value; the same form is used for the other early returns.
    if (!in) return Complain(NotUtf8("open", input)), kInputUnreadable;
    if (!out) return Complain(NotUtf8("save", output)), kOutputNotWritable;
    // What can be known about the output before the work is checked before it.
    if (const PictureError e = CheckSaveTarget(*out, 0, 0))
        return Complain(e.message.toStdString()), kOutputNotWritable;
    // Covers loading, rendering and saving alike. In a batch, a picture too large for the memory
    // thus fails alone, and the loop goes on with the next one.
    try {
        Bitmap24 source;
        PictureMetadata metadata;
        QString note;
        if (const PictureError e = LoadPicture(*in, source, metadata, note))
            return Complain(e.message.toStdString()), kInputUnreadable;
        if (!note.isEmpty()) std::cerr << "rovidiro-render: note: " << note.toStdString() << "\n";
        // The same check as before loading, now with the real dimensions, which were not known
        // then and were passed as 0. It has to precede the render, which moves source away.
        if (const PictureError e = CheckSaveTarget(*out, source.Width(), source.Height()))
            return Complain(e.message.toStdString()), kOutputNotWritable;
        const HeadlessResult result = RenderRequestPicture(r, std::move(source), seed);
        // A single failure is enough to give up the picture: nothing is saved, and only the first
        // message is shown.
        if (!result.failures.empty()) {
            Complain("rendering " + input + " failed: " + result.failures.front());
            return kFailed;
        }
        const MetadataChoice choice = MetadataChoiceNamed(r.metadata).value_or(MetadataChoice::Keep);
        // A named object and not a temporary, because it has to live until SavePicture has
        // returned. It is created only now, so the long render is not covered by it.
        const FileBeingWritten writing;
        if (const PictureError e =
                SavePicture(*out, result.picture, metadata, choice, r.pngCompression, r.quality))
            return Complain(e.message.toStdString()), kOutputNotWritable;
        // Set on success only; callers start from 0 and print the time just when the code is
        // kDone.
        elapsedMs = result.elapsedMs;
        return kDone;
    } catch (const std::bad_alloc&) {
        Complain("rendering " + input + " failed: there is not enough memory.");
        return kFailed;
    }
}

int RenderBatch(const RenderRequest& r, std::uint64_t seed) {
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(QString::fromStdString(r.outDir))) {
        std::cerr << "rovidiro-render: cannot create the folder " << r.outDir << "\n";
        return kOutputNotWritable;
    }
    std::vector<std::string> failed;
    int code = kDone;
    const std::size_t n = r.inputs.size();
    // Planned for the whole list before the first render; plan[i] belongs to inputs[i]. An entry
    // with a refusal is never rendered, but it still gets its progress line and counts as failed.
    const std::vector<TPlannedOutput> plan = PlanBatchOutputs(r.inputs, r.outDir, r.overwrite);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& output = plan[i].output;
        std::int64_t ms = 0;
        const std::string& refusal = plan[i].refusal;
        if (!refusal.empty()) Complain(refusal);
        const int rc = refusal.empty() ? RenderOne(r, r.inputs[i], output, seed, ms) : kOutputNotWritable;
        std::printf("[%zu/%zu] %s -> %s: %s", i + 1, n, r.inputs[i].c_str(), output.c_str(),
                    rc == kDone ? "done" : "FAILED");
        if (rc == kDone && r.time) std::printf(", Elapsed time: %lld MS", static_cast<long long>(ms));
        std::printf("\n");
        std::fflush(stdout);
        if (rc != kDone) {
            failed.push_back(r.inputs[i]);
            // The first failure decides the exit code and later ones do not replace it: results of
            // 0, 3, 1 end in 3. The remaining pictures are rendered all the same.
            if (code == kDone) code = rc;
        }
    }
    if (!failed.empty()) {
        std::cerr << "rovidiro-render: " << failed.size() << " of " << n << " pictures failed:";
        for (const std::string& f : failed) std::cerr << " " << f;
        std::cerr << "\n";
    }
    return code;
}

// The project's original through its enabled steps, on the stack the window edits.
int RenderProject(const RenderRequest& r, std::uint64_t seed) {
    const std::optional<QString> projectPath = QtPath(r.projectPath), out = QtPath(r.output);
    if (!projectPath) return Complain(NotUtf8("open", r.projectPath)), kUsage;
    if (!out) return Complain(NotUtf8("save", r.output)), kOutputNotWritable;
    // Settled from the name alone, before the project is read, so a wrong ending costs no work.
    if (WriteFormatFor(*out).isEmpty()) {
        Complain("the output name must end in .png, .jpg, .bmp, .webp or .tif");
        return kUsage;
    }
    if (const PictureError e = CheckSaveTarget(*out, 0, 0))
        return Complain(e.message.toStdString()), kOutputNotWritable;
    const ProjectRead read = ReadProject(*projectPath);
    if (!read.project) return Complain(read.error.toStdString()), kUsage;
    for (const QString& w : read.warnings) Complain("warning: " + r.projectPath + ": " + w.toStdString());
    if (read.original != ProjectOriginal::Found)
        return Complain(read.originalProblem.toStdString()), kInputUnreadable;
    const std::string original = QFile::encodeName(read.project->originalPath).toStdString();
    // Compares the files themselves and not just the option texts, since the original's path comes
    // from the project and may be spelled differently from the output's.
    if (!r.overwrite && SameFile(original, r.output)) {
        Complain(r.output + " would replace the original " + original + "; add --overwrite to allow it");
        return kOutputNotWritable;
    }
    try {
        Bitmap24 source;
        PictureMetadata metadata;
        if (const PictureError e = LoadPicture(read.project->originalPath, source, metadata))
            return Complain(e.message.toStdString()), kInputUnreadable;
        if (const PictureError e = CheckSaveTarget(*out, source.Width(), source.Height()))
            return Complain(e.message.toStdString()), kOutputNotWritable;
        // A copy, so the seeds filled in below stay in this run and the project as read is
        // unchanged.
        std::vector<TStackStep> steps = read.project->steps;
        // As --recipe does: a random step written without a seed takes the run's.
        for (TStackStep& s : steps)
            if (!s.Step.Seed && EffectUsesSeed(s.Step.Values.GfxId)) s.Step.Seed = seed;
        // Declared outside the inner block so that the finished picture outlives the stack that
        // made it.
        TStackRender result;
        {
            // Gone before the encoder runs, with the original: the encoding needs only the result.
            TStepStack stack(std::move(source), r.cacheBudget.value_or(0));
            stack.SetSteps(std::move(steps));
            TStackControl control;
            control.Threads = r.threads;
            result = stack.Final(control);
        }
        // No picture can also come without a recorded failure; the message then says "stopped",
        // since front() on an empty list would be undefined.
        if (!result.Picture) {
            Complain("rendering " + r.projectPath + " failed: " +
                     (result.Failures.empty() ? std::string("stopped") : result.Failures.front()));
            return kFailed;
        }
        const MetadataChoice choice = MetadataChoiceNamed(r.metadata).value_or(MetadataChoice::Keep);
        const FileBeingWritten writing;
        if (const PictureError e =
                SavePicture(*out, *result.Picture, metadata, choice, r.pngCompression, r.quality))
            return Complain(e.message.toStdString()), kOutputNotWritable;
        if (r.time) std::printf("Elapsed time: %lld MS\n", static_cast<long long>(result.ElapsedMs));
        return kDone;
    } catch (const std::bad_alloc&) {
        Complain("rendering " + r.projectPath + " failed: there is not enough memory.");
        return kFailed;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Comes before everything else, so that it is in effect before any file is opened or written.
    EndOnSignalsOutsideWrites();
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version are recognised only as the first argument; anywhere else they go to the
    // parser. No arguments at all print the same text but return kUsage, so a script notices the
    // empty call.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << RenderUsage();
        return args.empty() ? kUsage : kDone;
    }
    if (args[0] == "--version") {
        std::cout << "rovidiro-render " << kRovidiroVersion << "\n";
        return kDone;
    }
    const ParseOutcome parsed = ParseRenderArguments(args);
    if (!parsed.request) {
        std::cerr << "rovidiro-render: " << parsed.error << "\n" << RenderUsage();
        return kUsage;
    }
    const RenderRequest& r = *parsed.request;
    if (r.list) {
        std::cout << ListEffects();
        return kDone;
    }
    // Warnings do not stop the run: a value that was out of range is used as clamped.
    for (const std::string& w : r.warnings) std::cerr << "rovidiro-render: warning: " << w << "\n";
    // Chosen once per process, so all pictures of a batch and all unseeded steps of a project
    // share it. Without a given seed it comes from the clock and differs from one run to the next.
    const std::uint64_t seed =
        r.seed ? *r.seed : std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // Batch and project runs leave here. The checks below concern a single input and its output; a
    // batch gets its overwrite decisions from the plan, and RenderProject makes its own.
    if (!r.outDir.empty()) return RenderBatch(r, seed);
    if (!r.projectPath.empty()) return RenderProject(r, seed);

    if (WriteFormatFor(QString::fromStdString(r.output)).isEmpty()) {
        std::cerr << "rovidiro-render: the output name must end in .png, .jpg, .bmp, .webp or .tif\n";
        return kUsage;
    }
    // Checked before rendering starts, because saving over the input would destroy the only source
    // of the picture.
    if (!r.overwrite && SameFile(r.inputs.front(), r.output)) {
        Complain(r.output + " would replace the input " + r.inputs.front() + "; add --overwrite to allow it");
        return kOutputNotWritable;
    }
    std::int64_t ms = 0;
    const int rc = RenderOne(r, r.inputs.front(), r.output, seed, ms);
    if (rc == kDone && r.time) std::printf("Elapsed time: %lld MS\n", static_cast<long long>(ms));
    return rc;
}
