// The documents that state how many effects there are, or their id range, in step with the
// catalogue: the README, the man pages, the AppStream metainfo and the package description. The
// programs' own --help texts compute theirs from the catalogue.
#include "engine/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace rovidiro;

namespace {

std::string ReadSourceFile(const std::string& path) {
    std::ifstream in(std::string(ROVIDIRO_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers that the pattern's first group captures, in order.
std::vector<int> Captured(const std::string& text, const std::regex& pattern) {
    std::vector<int> numbers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it)
        numbers.push_back(std::stoi((*it)[1].str()));
    return numbers;
}

} // namespace

TEST(DocumentedEffectCount, EveryDocumentAgreesWithTheCatalogue) {
    // "29 effects", "29 image effects"; "id 0..28", also broken across lines.
    const std::regex count(R"(\b(\d+)\s+(?:image\s+)?effects\b)");
    const std::regex range(R"(\bid\s+0\.\.(\d+)\b)");
    struct Document {
        const char* path;
        bool statesCount, statesRange; // so that a reworded mention is not silently dropped
    } documents[] = {
        {"README.md", true, true},
        {"packaging/man/rovidiro.1.in", true, true},
        {"packaging/man/rovidiro-render.1.in", false, true},
        {"packaging/org.example.rovidiro.metainfo.xml.in", true, false},
        {"packaging/CMakeLists.txt", true, false}, // the Debian package's description
    };
    for (const Document& d : documents) {
        const std::string text = ReadSourceFile(d.path);
        ASSERT_FALSE(text.empty()) << d.path << " is not readable";
        const std::vector<int> counts = Captured(text, count), ranges = Captured(text, range);
        EXPECT_EQ(counts, std::vector<int>(counts.size(), kEffectCount)) << d.path;
        EXPECT_EQ(ranges, std::vector<int>(ranges.size(), kLastEffectId)) << d.path;
        EXPECT_EQ(!counts.empty(), d.statesCount) << d.path << ": effect count mentioned";
        EXPECT_EQ(!ranges.empty(), d.statesRange) << d.path << ": id range mentioned";
    }
}
