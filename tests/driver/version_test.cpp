// The version the program shows is the one CMakeLists.txt sets (the Debian
// package's, less its revision: scripts/build-deb checks that), and the usage
// text, the graphics banner, --version and the manual page's footer must name
// it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "driver/command_line.h"
#include "graphics/stage.h"

namespace qel::testing {
namespace {

std::string first_line_with(const std::string& path, const std::string& start) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return "";
}

TEST(Version, EveryPlaceNamesTheProgramsVersion) {
    const std::string version = QEL_VERSION;
    const std::string usage_first_line(driver::usage_text.substr(0, driver::usage_text.find('\n')));
    struct Case {
        const char* where;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"the usage text", usage_first_line.substr(0, usage_first_line.find(" USAGE")), "QEL V" + version},
        {"the graphics banner", std::string(graphics::banner_version), "Version " + version},
        {"--version", std::string(driver::version_text.substr(0, driver::version_text.find('\n'))), "qel " + version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(c.text, c.expected);
    }
    const std::string footer = first_line_with(std::string(QEL_SOURCE_DIR) + "/man/qel.1", ".TH ");
    EXPECT_NE(footer.find("\"qel " + version + "\""), std::string::npos) << "the manual's footer: " << footer;
}

}  // namespace
}  // namespace qel::testing
