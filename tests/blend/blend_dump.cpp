// Blends raw pictures for blend_reference.py: reads the backdrop, then the source (width x height
// packed B, G, R bytes each) from standard input and writes BlendInto's result to standard output.
// usage: blend_dump MODE OPACITY THREADS WIDTH HEIGHT, or blend_dump --list for the modes' names
#include "engine/blend_modes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ReadPicture(rovidiro::Bitmap24& picture) {
    for (int y = 0; y < picture.Height(); ++y)
        if (std::fread(picture.ScanLine(y), 3, std::size_t(picture.Width()), stdin) !=
            std::size_t(picture.Width()))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (rovidiro::TBlendMode mode : rovidiro::kBlendModes)
            std::printf("%s\n", std::string(rovidiro::BlendModeName(mode)).c_str());
        return 0;
    }
    if (argc != 6) {
        std::fprintf(stderr, "usage: blend_dump MODE OPACITY THREADS WIDTH HEIGHT\n");
        return 2;
    }
    const std::optional<rovidiro::TBlendMode> mode = rovidiro::ParseBlendMode(argv[1]);
    if (!mode) {
        std::fprintf(stderr, "blend_dump: unknown mode %s\n", argv[1]);
        return 2;
    }
    const int opacity = std::atoi(argv[2]), threads = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    rovidiro::Bitmap24 backdrop(width, height), result(width, height);
    if (!ReadPicture(backdrop) || !ReadPicture(result)) {
        std::fprintf(stderr, "blend_dump: short input\n");
        return 2;
    }
    rovidiro::BlendInto(backdrop, result, *mode, opacity, threads);
    for (int y = 0; y < height; ++y) std::fwrite(result.ScanLine(y), 3, std::size_t(width), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
