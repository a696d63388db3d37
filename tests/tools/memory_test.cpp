// Peak memory of rovidiro-render: a run holds the source, the displayed picture and the workers'
// block buffers; no effect may make it hold more than three pictures' worth beyond the program itself.
#include "engine/bitmap24.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/recipe.h"
#include "platform/picture_io.h"
#include "platform/project_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace rovidiro;

namespace {

// Peak resident memory in bytes of one run of the tool, or -1 when it did not end with exit 0.
long long PeakBytesOfRun(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string tool = ROVIDIRO_RENDER_PATH;
    argv.push_back(tool.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

Bitmap24 Striped(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = {std::uint8_t(x * 7 + y), std::uint8_t((x ^ y) * 3), std::uint8_t(y * 5 + x / 3)};
    return b;
}

} // namespace

TEST(RenderMemory, EveryEffectAtEightThreadsHoldsAtMostThreePictures) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.bmp"), tiny = dir.filePath("tiny.bmp");
    const Bitmap24 picture = Striped(4000, 3000);
    ASSERT_FALSE(SavePicture(big, picture));
    ASSERT_FALSE(SavePicture(tiny, Striped(8, 8)));
    const long long pictureBytes = 4000LL * 3000 * 3;
    const std::string out = dir.filePath("out.bmp").toStdString();
    for (const TEffectInfo& e : EffectCatalogue()) {
        const std::string id = std::to_string(e.Id);
        // The program's own memory (libraries, tables) is what a tiny picture needs.
        const long long own = PeakBytesOfRun({"--threads", "8", id, tiny.toStdString(), out});
        const long long peak = PeakBytesOfRun({"--threads", "8", id, big.toStdString(), out});
        ASSERT_GT(own, 0) << e.ListText;
        ASSERT_GT(peak, 0) << e.ListText;
        EXPECT_LE(peak - own, 3 * pictureBytes)
            << e.ListText << ": " << double(peak - own) / double(pictureBytes) << " pictures";
    }
}

namespace {

// Ten steps of effects that read only a few pixels around each one, so that the run is the pictures'
// traffic: faded, blended, a random one, one switched off.
std::vector<TStackStep> TenSteps() {
    struct Row {
        int id;
        int opacity;
        TBlendMode blend;
        bool enabled;
    };
    const Row rows[] = {
        {8, 100, TBlendMode::Normal, true},      {1, 60, TBlendMode::Normal, true},
        {21, 100, TBlendMode::Normal, true},     {28, 80, TBlendMode::Screen, true},
        {27, 100, TBlendMode::Multiply, true},   {10, 45, TBlendMode::Normal, false},
        {12, 100, TBlendMode::Luminosity, true}, {8, 30, TBlendMode::Overlay, true},
        {1, 100, TBlendMode::Normal, true},      {28, 70, TBlendMode::Normal, true},
    };
    std::vector<TStackStep> steps;
    for (const Row& r : rows) {
        TStepParse parsed = ParseStepLine(FxDefinitions[std::size_t(r.id)]);
        EXPECT_TRUE(parsed.Step) << parsed.Error;
        parsed.Step->Opacity = r.opacity;
        parsed.Step->Blend = r.blend;
        if (EffectUsesSeed(r.id)) parsed.Step->Seed = 77;
        steps.push_back({*parsed.Step, r.enabled});
    }
    return steps;
}

} // namespace

// The stack's bound on the tool: however many step outputs the budget lets it keep, the tool holds
// no more than the budget (or the original, when that is larger) and three pictures beyond its own
// memory. ROVIDIRO_MEMORY_MEGAPIXELS sets the picture's size (12 by default; 120 for the figures of
// the largest picture the program opens).
TEST(ProjectMemory, TenStepsHoldTheCacheBudgetPlusThreePictures) {
    const char* asked = std::getenv("ROVIDIRO_MEMORY_MEGAPIXELS");
    const int megapixels = asked ? std::atoi(asked) : 12;
    ASSERT_GT(megapixels, 0);
    const int w = megapixels >= 120 ? 12000 : 4000, h = megapixels * 1'000'000 / w;
    QTemporaryDir dir;
    const QString big = dir.filePath("big.bmp"), tiny = dir.filePath("tiny.bmp");
    ASSERT_FALSE(SavePicture(big, Striped(w, h)));
    ASSERT_FALSE(SavePicture(tiny, Striped(8, 8)));
    const QString bigProject = dir.filePath("big.rovidiro"), tinyProject = dir.filePath("tiny.rovidiro");
    ASSERT_EQ(WriteProject(bigProject, {big, {}, TenSteps()}), "");
    ASSERT_EQ(WriteProject(tinyProject, {tiny, {}, TenSteps()}), "");
    const long long picture = Bitmap24(w, 1).Stride() * 1LL * h;
    const std::string out = dir.filePath("out.bmp").toStdString();
    for (const long long pictures : {0, 4, 8}) {
        const std::string budget = std::to_string(pictures * picture);
        const long long own = PeakBytesOfRun(
            {"--threads", "8", "--cache-budget", budget, "--project", tinyProject.toStdString(), out});
        const long long peak = PeakBytesOfRun(
            {"--threads", "8", "--cache-budget", budget, "--project", bigProject.toStdString(), out});
        ASSERT_GT(own, 0);
        ASSERT_GT(peak, 0) << budget;
        const long long bound = std::max(pictures, 1LL) * picture + 3 * picture;
        std::printf("%d x %d, 10 steps, budget %lld pictures (%lld MB): peak %.0f MB over the program's "
                    "%.0f MB, %.2f pictures; bound %.0f MB\n",
                    w, h, pictures, pictures * picture >> 20, double(peak - own) / 1048576.0,
                    double(own) / 1048576.0, double(peak - own) / double(picture), double(bound) / 1048576.0);
        EXPECT_LE(peak - own, bound) << "budget of " << pictures
                                     << " pictures: " << double(peak - own) / double(picture) << " pictures";
    }
}
