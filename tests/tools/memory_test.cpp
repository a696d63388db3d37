// Peak memory of rovidiro-render: a run holds the source, the displayed picture and the workers'
// block buffers; no effect may make it hold more than three pictures' worth beyond the program itself.
#include "engine/bitmap24.h"
#include "engine/catalogue.h"
#include "platform/picture_io.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
