/*
 * Checks reading and rewriting of INI files, then the configuration paths and program settings
 * that rest on them. Each test works in its own temporary folder, writes raw bytes, goes through
 * IniFile and compares either the values read or the whole file afterwards. Comparing whole files
 * is what shows that a write left other lines alone. Writes return an error that is false on
 * success, hence the many ASSERT_FALSE checks.
 */
#include "shell/IniFile.h"
#include "shell/ConfigPaths.h"
#include "shell/ProgramSettings.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// Reads the file past IniFile, in binary, so that line ends are compared as they are stored.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Binary mode keeps the mix of \r\n, \r and \n that a test spells out.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Members are built in this order because each uses the one before it. The file itself is not
// created here, so a test that does not call writeFile starts without one.
class IniFileTest : public ::testing::Test {
protected:
    test::TestDirectory directory;
    fs::path path = directory.path() / "TEST.INI";
    IniFile ini{path};
};

TEST_F(IniFileTest, ReadsValuesWithoutRegardToCaseOrLineEnding) {
    // The text mixes all three line ends, puts blanks around names and values, and opens Import
    // twice.
    writeFile(path, "; comment=not an entry\r\n[Import]\r\n  Name =  bookmark.htm  \r\nType=\r\n"
                    "[ export ]\rORDER=Location\r[Import]\nName=second section\n");
    // The first Import section wins; the Name in the second one is not seen.
    EXPECT_EQ(ini.read("import", "NAME"), "bookmark.htm");
    // An entry that is present but blank gives an empty text. The default is for absent entries.
    EXPECT_EQ(ini.read("Import", "Type", "default"), "");
    EXPECT_EQ(ini.read("Export", "Order"), "Location");
    EXPECT_EQ(ini.read("Export", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ini.read("Nowhere", "Name", "fallback"), "fallback");
    // The comment line holds an equals sign and stands before the first section, yet it must not
    // turn into an entry.
    EXPECT_EQ(ini.read("", "; comment", "none"), "none");
    EXPECT_EQ(ini.entries("IMPORT"), (std::vector<std::string>{"Name", "Type"}));
    // A repeated section is listed once, in the spelling the file uses and without the blanks
    // inside the brackets.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Import", "export"}));
    EXPECT_EQ(IniFile(directory.path() / "absent.ini").read("A", "B", "x"), "x");
}

TEST_F(IniFileTest, ReadsNumbersLikeTheProfileFunctions) {
    writeFile(path, "[S]\nA=42\nB=-7 units\nC=\nD=text\n");
    EXPECT_EQ(ini.readNumber("S", "A", 1), 42);
    // Reading stops at the first character that is no digit, so "-7 units" is -7.
    EXPECT_EQ(ini.readNumber("S", "B", 1), -7);
    // Blank and non-numeric values count as 0; the default 1 is returned just for the absent E.
    EXPECT_EQ(ini.readNumber("S", "C", 1), 0);
    EXPECT_EQ(ini.readNumber("S", "D", 1), 0);
    EXPECT_EQ(ini.readNumber("S", "E", 1), 1);
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLineAsItWas) {
    writeFile(path, "; kept comment\r\n[Main]\r\n  XPos = 10 \r\n; inner comment\r\nYPos=20\r\n\r\n"
                    "[Other]\r\nkey=value\r\n");
    ASSERT_FALSE(ini.write("MAIN", "xpos", "15"));
    ASSERT_FALSE(ini.write("main", "Width", "300"));
    ASSERT_FALSE(ini.write("New Section", "Entry", "a = b"));
    // XPos keeps its spelling although it was written as xpos, and loses its blanks. Width goes
    // after the last entry of Main, ahead of the blank line, and the new section goes to the end.
    // Line ends all come out as \n.
    EXPECT_EQ(contents(path), "; kept comment\n[Main]\nXPos=15\n; inner comment\nYPos=20\nWidth=300\n\n"
                              "[Other]\nkey=value\n[New Section]\nEntry=a = b\n");
    // The first equals sign ends the name, so the value may contain others.
    EXPECT_EQ(ini.read("New Section", "entry"), "a = b");
    EXPECT_EQ(fs::directory_iterator(directory.path())->path(), path) << "no temporary file is left behind";
}

TEST_F(IniFileTest, FirstWriteCreatesFolderAndFile) {
    const IniFile nested(directory.path() / "a" / "b" / "NEW.INI");
    ASSERT_FALSE(nested.write("Settings", "BodyInFrame", "1"));
    EXPECT_EQ(contents(nested.path()), "[Settings]\nBodyInFrame=1\n");
}

TEST_F(IniFileTest, SeveralEntriesGoInOneWrite) {
    // Maximize and maximize are the same entry: the later value replaces the earlier one, while
    // the first spelling and place remain.
    ASSERT_FALSE(ini.write("Main", {{"Maximize", "No"}, {"XPos", "1"}, {"maximize", "Yes"}}));
    EXPECT_EQ(contents(path), "[Main]\nMaximize=Yes\nXPos=1\n");
}

TEST_F(IniFileTest, RemovesEntriesAndWholeSections) {
    writeFile(path, "[A]\nx=1\ny=2\n; about B\n[B]\nz=3\n; B's comment\n[C]\nw=4\n");
    ASSERT_FALSE(ini.removeEntry("a", "X"));
    ASSERT_FALSE(ini.removeSection("b"));
    // Removing what is not there counts as success, so callers need not look first.
    ASSERT_FALSE(ini.removeEntry("A", "absent"));
    ASSERT_FALSE(ini.removeSection("absent"));
    // A section reaches from its header to the next one. "; about B" stands above [B], so it
    // belongs to A and stays; "; B's comment" goes with its section.
    EXPECT_EQ(contents(path), "[A]\ny=2\n; about B\n[C]\nw=4\n");
    EXPECT_TRUE(ini.entries("B").empty());
}

TEST_F(IniFileTest, RefusesTextThatWouldAddLines) {
    writeFile(path, "[A]\nx=1\n");
    // A line break in a value, or a bracket and line break in a section name, would add sections
    // of their own. An equals sign in an entry name would move the split between name and value.
    EXPECT_EQ(ini.write("A", "x", "1\n[Injected]\ny=2"), std::errc::invalid_argument);
    EXPECT_EQ(ini.write("A]\n[B", "x", "1"), std::errc::invalid_argument);
    EXPECT_EQ(ini.write("A", "x=y", "1"), std::errc::invalid_argument);
    EXPECT_EQ(ini.write("A", "  ", "1"), std::errc::invalid_argument);
    // Refused writes must leave the file untouched.
    EXPECT_EQ(contents(path), "[A]\nx=1\n");
}

TEST_F(IniFileTest, KeepsFileModeAndFollowsSymlinks) {
    writeFile(directory.path() / "real.ini", "[A]\nx=1\n");
    ::chmod((directory.path() / "real.ini").c_str(), 0600);
    // The link target is relative, so it has to be resolved against the folder of the link.
    fs::create_symlink("real.ini", path);
    ASSERT_FALSE(ini.write("A", "x", "2"));
    // Replacing the path itself would put a plain file where the link was and leave real.ini with
    // the old value.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(contents(directory.path() / "real.ini"), "[A]\nx=2\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(IniFileTest, ReadsAFileThatIsNotUtf8AsWindows1252) {
    // The byte E9 followed by an "s" is not valid UTF-8, which makes the whole text be read as
    // Windows-1252; 93 and 94 are the curly quotes there.
    writeFile(path, "[Export]\nName=r\xe9sum\xe9 \x93quoted\x94.htm\n");
    EXPECT_EQ(ini.read("Export", "Name"), "résumé “quoted”.htm");
}

TEST(ConfigPaths, FollowTheBaseDirectoryRules) {
    test::TestDirectory directory;
    EXPECT_EQ(configDirectory(), directory.configDir());
    EXPECT_EQ(quorvaIniPath(), directory.configDir() / "QUORVA.INI");
    EXPECT_EQ(winIniPath(), directory.configDir() / "WIN.INI");
    // The XDG rules call for absolute paths, so a relative one is ignored and the path under the
    // home folder is used.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(configDirectory(), directory.path() / "home" / ".config" / "quorvane");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(configDirectory(), directory.path() / "home" / ".config" / "quorvane");
    EXPECT_FALSE(fs::exists(configDirectory())) << "only a write creates it";
}

TEST(ProgramSettings, BlankOrAbsentEntriesTakeTheirDefaults) {
    test::TestDirectory directory;
    const IniFile quorva(quorvaIniPath());
    // No file exists yet, so each setting read here is a default.
    auto settings = ProgramSettings::load(quorva);
    EXPECT_EQ(settings.bodyInFrame, 0);
    EXPECT_EQ(settings.homePage, "https://quorvane.example/");
    EXPECT_EQ(settings.supportAddress, "support@quorvane.example");
    EXPECT_EQ(settings.favorites, directory.path() / "home" / "Favorites");

    // IniFile reports a blank entry as present and empty; it is the settings that swap in the
    // default for it. A single blank counts as blank as well.
    ASSERT_FALSE(quorva.write("Settings", {{"BodyInFrame", ""},
                                           {"HomePage", "https://example.org/"},
                                           {"SupportAddress", " "},
                                           {"Favorites", "/data/Links"}}));
    settings = ProgramSettings::load(quorva);
    EXPECT_EQ(settings.bodyInFrame, 0);
    EXPECT_EQ(settings.homePage, "https://example.org/");
    EXPECT_EQ(settings.supportAddress, "support@quorvane.example");
    EXPECT_EQ(settings.favorites, "/data/Links");
    // The entry is found again in another letter case, and a fresh load is needed to see the new
    // value.
    ASSERT_FALSE(quorva.write("settings", "bodyinframe", "1"));
    EXPECT_EQ(ProgramSettings::load(quorva).bodyInFrame, 1);
}

} // namespace
} // namespace qv::shell
