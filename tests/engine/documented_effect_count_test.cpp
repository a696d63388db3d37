// The documents that state how many effects there are, or their id range, in step with the
// catalogue: the man pages, the AppStream metainfo and the package description. The programs' own
// --help texts compute theirs from the catalogue.
#include "engine/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace rovidiro;

namespace {

// "29 effects", "29 image effects"; "id 0..28", also broken across lines.
const std::regex kCount(R"(\b(\d+)\s+(?:image\s+)?effects\b)");
const std::regex kRange(R"(\bid\s+0\.\.(\d+)\b)");

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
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

// Written by hand, a number would go stale with the next effect: the sources state none, and the
// installed documents are filled in from the catalogue's table when the build is configured.
TEST(DocumentedEffectCount, NoSourceDocumentStatesANumber) {
    for (const char* path :
         {"README.md", "packaging/man/rovidiro.1.in", "packaging/man/rovidiro-render.1.in",
          "packaging/rovidiro.metainfo.xml.in", "packaging/changelog.in", "packaging/CMakeLists.txt"}) {
        const std::string text = ReadFile(std::string(ROVIDIRO_SOURCE_DIR) + "/" + path);
        ASSERT_FALSE(text.empty()) << path << " is not readable";
        EXPECT_EQ(Captured(text, kCount), std::vector<int>{}) << path;
        EXPECT_EQ(Captured(text, kRange), std::vector<int>{}) << path;
    }
}

TEST(DocumentedEffectCount, TheConfiguredDocumentsAgreeWithTheCatalogue) {
#ifndef ROVIDIRO_PACKAGING_DIR
    GTEST_SKIP() << "the documents are configured only with the programs";
#else
    struct Document {
        const char* path;
        bool statesCount, statesRange; // so that a reworded mention is not silently dropped
    } documents[] = {
        {"packaging/man/rovidiro.1", true, true},
        {"packaging/man/rovidiro-render.1", false, true},
        {"packaging/" ROVIDIRO_APP_ID ".metainfo.xml", true, false},
        {"packaging/changelog", true, false},
        {"CPackConfig.cmake", true, false}, // the Debian package's description
    };
    for (const Document& d : documents) {
        const std::string text = ReadFile(std::string(ROVIDIRO_PACKAGING_DIR) + "/" + d.path);
        ASSERT_FALSE(text.empty()) << d.path << " is not readable";
        const std::vector<int> counts = Captured(text, kCount), ranges = Captured(text, kRange);
        EXPECT_EQ(counts, std::vector<int>(counts.size(), kEffectCount)) << d.path;
        EXPECT_EQ(ranges, std::vector<int>(ranges.size(), kLastEffectId)) << d.path;
        EXPECT_EQ(!counts.empty(), d.statesCount) << d.path << ": effect count mentioned";
        EXPECT_EQ(!ranges.empty(), d.statesRange) << d.path << ": id range mentioned";
    }
#endif
}
