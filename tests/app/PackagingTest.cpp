// What is installed and what the documentation shows: the systemd unit
// template passes `systemd-analyze verify` and runs check-config before the
// start and on reload; the configuration template and every configuration
// example in the README and docs/ is a file that loads without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "ProcessHelpers.h"
#include "TestSupport.h"
#include "base/TextHelpers.h"
#include "db/MachineConfig.h"

namespace tobrix {
namespace {

const std::string kSource = TOBRIX_SOURCE_DIR;

std::string unitText() { return test::readFile(kSource + "/packaging/tobrix@.service"); }

TEST(PackagingTest, TheUnitTemplatePassesSystemdAnalyzeVerify) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "SYSTEMD-ANALYZE NOT INSTALLED (scripts/setup.sh installs the package systemd): the unit "
                        "template is NOT verified";
    test::TempDir dir;
    // An instance of the template, with the program as built here (verify
    // checks that every command's program exists).
    std::string unit = unitText();
    const std::string installed = "/usr/local/bin/tobrix";
    int replaced = 0;
    for (size_t p = unit.find(installed); p != std::string::npos; p = unit.find(installed, p)) {
        unit.replace(p, installed.size(), test::builtProgram("tobrix"));
        ++replaced;
    }
    EXPECT_EQ(replaced, 3);  // ExecStartPre, ExecStart, ExecReload
    const std::string path = dir.file("tobrix@shop1.service");
    test::writeFile(path, unit);
    const std::string report = dir.file("report");
    const int rc = std::system(("cd " + dir.path() + " && systemd-analyze verify ./tobrix@shop1.service >" + report +
                                " 2>&1")
                                   .c_str());
    const std::string said = test::readFile(report);
    // A container without a running systemd can still verify a unit file;
    // should the tool itself not run, say so loudly rather than pass.
    if (rc != 0 && (said.find("Failed to initialize manager") != std::string::npos ||
                    said.find("System has not been booted with systemd") != std::string::npos))
        GTEST_SKIP() << "SYSTEMD-ANALYZE CANNOT RUN HERE: the unit template is NOT verified\n" << said;
    // Unknown keys and bad values are only warned about: the report must be empty.
    EXPECT_EQ(rc, 0) << said;
    EXPECT_EQ(said, "");
}

TEST(PackagingTest, TheUnitChecksTheConfigurationRestartsOutagesAndReloads) {
    const std::string unit = unitText();
    for (const char* line :
         {"ExecStartPre=/usr/local/bin/tobrix check-config -- ${APP} ${CO} ${BRANCH}\n",
          "ExecStart=/usr/local/bin/tobrix --home /var/lib/tobrix/%i -- ${APP} ${CO} ${BRANCH}\n",
          "ExecReload=/usr/local/bin/tobrix check-config -- ${APP} ${CO} ${BRANCH}\n",
          "ExecReload=/bin/kill -HUP $MAINPID\n", "Restart=on-failure\n", "RestartPreventExitStatus=2\n",
          "EnvironmentFile=/etc/tobrix/%i.env\n", "StartLimitBurst=10\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    // The program reads TOBRIX_CONFIG itself: the unit names no configuration.
    EXPECT_EQ(unit.find("--config"), std::string::npos);
    const std::string env = test::readFile(kSource + "/packaging/example.env");
    EXPECT_NE(env.find("TOBRIX_CONFIG=/etc/tobrix/tobrix.ini"), std::string::npos);
    const std::string install = test::readFile(kSource + "/packaging/install.sh");
    EXPECT_NE(install.find("[ -e /etc/tobrix/tobrix.ini ] || install -m 0640 -o root -g tobrix packaging/tobrix.ini "
                           "/etc/tobrix/tobrix.ini"),
              std::string::npos);
}

// The files the documentation's examples are, and the installed template.
std::vector<std::string> exampleFiles() {
    std::vector<std::string> files{kSource + "/packaging/tobrix.ini"};
    for (const auto& e : std::filesystem::directory_iterator(kSource + "/docs/examples"))
        if (e.path().extension() == ".ini") files.push_back(e.path().string());
    std::sort(files.begin() + 1, files.end());
    return files;
}

TEST(PackagingTest, TheTemplateAndEveryExampleLoadWithoutAWarning) {
    const std::vector<std::string> files = exampleFiles();
    ASSERT_GE(files.size(), 3u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        MachineConfig m;
        std::vector<ConfigNote> notes;
        std::string error;
        EXPECT_TRUE(sfg_LoadSysReg(f, m, notes, error)) << error;
        for (const ConfigNote& n : notes) ADD_FAILURE() << n.text;
        EXPECT_FALSE(sfg_Trim(m.cmnDBName).empty());
    }
    // The template states what it says.
    MachineConfig t;
    std::vector<ConfigNote> notes;
    std::string error;
    ASSERT_TRUE(sfg_LoadSysReg(files[0], t, notes, error));
    EXPECT_EQ(t.cmnConnector, "SQLOLEDB.1");
    EXPECT_EQ(t.settings.sqlServerDriver, "FreeTDS");
    EXPECT_EQ(t.settings.startupRetryTime, 300);
    EXPECT_EQ(t.settings.foldIdleTicks, 1);
    EXPECT_EQ(t.settings.home, "");  // the unit's --home gives each instance its own
}

// A block of a Markdown page that shows a configuration (indented or
// fenced, with a [Common], [Local] or [Tobrix] line) must be one of the
// example files, word for word: what the reader pastes is what a test loads.
TEST(PackagingTest, EveryConfigurationShownInTheDocsIsAnExampleFile) {
    std::vector<std::string> examples;
    for (const std::string& f : exampleFiles()) examples.push_back(test::readFile(f));
    std::vector<std::string> pages{kSource + "/README.md"};
    for (const auto& e : std::filesystem::directory_iterator(kSource + "/docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path().string());
    const std::regex section(R"(^\[(Common|Local|Tobrix)\]\s*$)", std::regex::icase);
    int shown = 0;
    for (const std::string& page : pages) {
        std::istringstream in(test::readFile(page));
        std::vector<std::string> block;
        bool fenced = false;
        auto finish = [&] {
            bool config = false;
            for (const std::string& l : block) config = config || std::regex_match(l, section);
            if (config) {
                ++shown;
                std::string text;
                for (const std::string& l : block) text += l + "\n";
                while (text.size() > 1 && text[text.size() - 2] == '\n') text.pop_back();
                bool found = false;
                for (const std::string& e : examples) found = found || e == text;
                EXPECT_TRUE(found) << page << " shows a configuration that is no example file:\n" << text;
            }
            block.clear();
        };
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("```", 0) == 0) {
                if (fenced) finish();
                fenced = !fenced;
                continue;
            }
            if (fenced) {
                block.push_back(line);
            } else if (line.rfind("    ", 0) == 0) {
                block.push_back(line.substr(4));
            } else if (line.empty() && !block.empty()) {
                block.push_back("");
            } else {
                finish();
            }
        }
        finish();
    }
    EXPECT_GE(shown, 1);  // the docs do show one
}

}  // namespace
}  // namespace tobrix
