/*
 * Turns the input paths of a batch into output paths and finds collisions before a picture is
 * rendered. All outputs are named first; PlanBatchOutputs then compares each with the outputs
 * before it and, unless overwriting is allowed, with the inputs. Two outputs are compared by
 * spelling as well as by device and inode, since an output may not exist yet.
 */
#include "tools/output_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace rovidiro {

// With in/cat.GIF and the folder out, name is cat.GIF and ext .gif is not in the list, so the
// result is out/cat.png; cat.JPG keeps its own spelling. outDir must not be empty, since back() is
// called on it.
std::string BatchOutputPath(const std::string& input, const std::string& outDir) {
    std::string name =
        input.substr(input.find_last_of('/') == std::string::npos ? 0 : input.find_last_of('/') + 1);
    static const char* const kWritable[] = {".png",  ".jpg",  ".jpeg", ".bmp",  ".webp", ".tif",
                                            ".tiff", ".heic", ".heif", ".avif", ".jxl"};
    const std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool writable = false;
    for (const char* w : kWritable) writable = writable || ext == w;
    // A format we read but do not write (GIF, for one) is written as PNG under the same name.
    if (!writable) name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".png";
    return outDir + (outDir.back() == '/' ? "" : "/") + name;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first = {};
    struct stat second = {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// The path spelled one way, whether or not the file exists yet.
std::string Spelled(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

bool SameOutput(const std::string& a, const std::string& b) {
    return Spelled(a) == Spelled(b) || SameFile(a, b);
}

} // namespace

std::vector<TPlannedOutput> PlanBatchOutputs(const std::vector<std::string>& inputs,
                                             const std::string& outDir, bool overwrite) {
    std::vector<TPlannedOutput> plan;
    plan.reserve(inputs.size());
    for (const std::string& input : inputs) plan.push_back({BatchOutputPath(input, outDir), ""});
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // Outputs of refused entries count too. With a/x.png, b/x.png and c/x.png, the second and
        // third are both refused and both name a/x.png, the first match.
        for (std::size_t k = 0; k < i && plan[i].refusal.empty(); ++k)
            if (SameOutput(plan[k].output, plan[i].output))
                plan[i].refusal = plan[i].output + " is already the result of " + inputs[k] + "; " +
                                  inputs[i] + " is not rendered (rename one of them)";
        // Overwriting lifts only the check against the inputs; two inputs with one output stay
        // refused.
        if (overwrite) continue;
        for (std::size_t k = 0; k < inputs.size() && plan[i].refusal.empty(); ++k)
            if (SameFile(plan[i].output, inputs[k]))
                plan[i].refusal = plan[i].output + " would replace the input " + inputs[k] +
                                  "; add --overwrite to allow it";
    }
    return plan;
}

} // namespace rovidiro
