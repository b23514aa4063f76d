/*
 * Checks the steps an import takes before a reader sees any links: splitting a file into lines,
 * choosing its character set, searching and decoding text, and picking the reader. The line tests
 * write exact bytes to a file and read them back through LineFile, so endings, byte order marks
 * and invalid sequences reach it as written. The detection test does the same for whole files and
 * also compares the reason given for the choice. Files are named without a path, and each test
 * that writes any creates its TestDirectory first.
 */
#include "import/LineFile.h"
#include "import/CharacterReferences.h"
#include "import/ImportSettings.h"
#include "import/KindDetection.h"
#include "import/TextSearch.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::import {
namespace {

// Binary mode keeps "\r\n" and lone "\r" as they are on every platform. The stream is a temporary,
// so the file is flushed and closed when the statement ends, before a caller opens it.
void writeFile(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

// Returns the lines as LineFile hands them out and checks its byte counts on the way.
std::vector<std::string> readAll(const std::string& content) {
    writeFile("lines.txt", content);
    LineFile file;
    EXPECT_EQ(file.open("lines.txt"), LineFile::OpenResult::Ok);
    std::vector<std::string> lines;
    std::string line;
    while (file.next(line)) {
        lines.push_back(line);
    }
    // The count is of raw bytes, including the line endings and byte order mark that the lines
    // leave out: "\xEF\xBB\xBFstart\n" gives a line of 5 characters but 9 bytes read.
    EXPECT_EQ(file.bytesRead(), content.size());
    EXPECT_EQ(file.size(), content.size());
    return lines;
}

TEST(LineFile, ReadsWholeLinesWithAnyEnding) {
    test::TestDirectory directory;
    using Lines = std::vector<std::string>;
    // The last line counts although nothing ends it.
    EXPECT_EQ(readAll("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
    // An ending at the very end of the file adds no empty line after "b", while the one in the
    // middle gives an empty line.
    EXPECT_EQ(readAll("a\n\nb\n"), (Lines{"a", "", "b"}));
    // The first CR ends "a" by itself; the second belongs to the CR LF and ends an empty line.
    EXPECT_EQ(readAll("a\r\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(readAll(""), Lines{});
    EXPECT_EQ(readAll("\xEF\xBB\xBFstart\n"), Lines{"start"});

    // Lines longer than the read buffer, and a CR LF split between two reads.
    const std::string longLine(200000, 'x');
    const std::string beforeSplit(65535, 'y');
    EXPECT_EQ(readAll(longLine + "\n" + beforeSplit + "\r\nz"), (Lines{longLine, beforeSplit, "z"}));
}

TEST(LineFile, DecidesTheEncodingForTheWholeFile) {
    test::TestDirectory directory;
    using Lines = std::vector<std::string>;
    // "Ã©" is valid UTF-8 on its own; one invalid line makes the whole file Windows-1252.
    EXPECT_EQ(readAll("caf\xC3\xA9\n"), Lines{"café"});
    // The invalid byte stands on the second line, yet the first already comes out as Windows-1252.
    // The decision therefore has to be made before the first line is handed out.
    EXPECT_EQ(readAll("caf\xC3\xA9\nna\xEFve\n"), (Lines{"cafÃ©", "naïve"}));

    // A file that is not UTF-8 is read in the character set it declares, when that one is usable.
    struct Case {
        std::string declaration;
        const char* encoding;
        const char* text; // what "caf\x8e \x93" becomes
    };
    // The bytes 8E and 93 tell the sets apart: "é" and "ì" in Mac Roman, "Ž" and an opening
    // quotation mark in Windows-1252. A declaration counts only inside a meta tag, which may run
    // over a line break. ISO-8859-1 is read as Windows-1252, and so is a file whose declared set
    // is unknown or cannot fit its bytes.
    const Case cases[] = {
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=X-MAC-SYSTEM\">", "MACINTOSH",
         "café ì"},
        {"<meta\ncharset='macintosh'>", "MACINTOSH", "café ì"},
        {"<meta charset=\"ISO-8859-1\">", "WINDOWS-1252", "caf\u017d \u201c"},
        {"<meta charset=\"UTF-8\">", "WINDOWS-1252", "caf\u017d \u201c"},
        {"<meta charset=\"UTF-16LE\">", "WINDOWS-1252", "caf\u017d \u201c"},
        {"<meta charset=\"x-no-such-set\">", "WINDOWS-1252", "caf\u017d \u201c"},
        {"<p>charset=x-mac-roman</p>", "WINDOWS-1252", "caf\u017d \u201c"},
        {"<meta charset=\"KOI8-R\">", "KOI8-R", "caf\u258c \u2320"},
    };
    for (const auto& c : cases) {
        writeFile("declared.htm", c.declaration + "\ncaf\x8e \x93\n");
        LineFile file;
        ASSERT_EQ(file.open("declared.htm"), LineFile::OpenResult::Ok);
        std::string line;
        std::string last;
        // A declaration may itself take two lines, so the text under test is whichever line comes
        // last.
        while (file.next(line)) {
            last = line;
        }
        EXPECT_EQ(file.encoding(), c.encoding) << c.declaration;
        EXPECT_EQ(last, c.text) << c.declaration;
    }
}

TEST(TextSearch, FindsAsciiWithoutRegardToCaseAndResolvesReferences) {
    EXPECT_EQ(findIgnoringCase("<A HREF=x>", "href"), 3u);
    // The text ends one letter before the word is complete, which must not count as a match.
    EXPECT_EQ(findIgnoringCase("<a hre", "href"), std::string_view::npos);
    // The search starts at 1 and so misses the match at 0, but the position returned still counts
    // from the start of the text.
    EXPECT_EQ(findIgnoringCase("HrEf href", "href", 1), 5u);
    EXPECT_TRUE(startsWithIgnoringCase("<Dd>text", "<dd>"));

    EXPECT_EQ(decodeCharacterReferences("a&amp;b&lt;&gt;&quot;&apos;&#233;&#x20AC;"), "a&b<>\"'é€");
    // What is no valid reference stays as written: a bare ampersand, an unknown name, the
    // character zero and a surrogate.
    EXPECT_EQ(decodeCharacterReferences("q=1&b=2&unknown;&#0;&#xD800;&"), "q=1&b=2&unknown;&#0;&#xD800;&");
    // Names are matched with regard to case and need their semicolon, so the last two stay.
    EXPECT_EQ(decodeCharacterReferences("&eacute;&Omega;&sigmaf;&hellip;&nbsp;&yuml;&EACUTE;&eacute"),
              "\u00e9\u03a9\u03c2\u2026\u00a0\u00ff&EACUTE;&eacute");
    // References to "<" and ">" stay in every spelling, so that text cannot become markup.
    // Decoding is done once: "&amp;lt;" becomes "&lt;" and goes no further.
    EXPECT_EQ(decodeTextReferences("&lt;b&gt; &#60;&#x3E; &amp;lt; &quot;"), "&lt;b&gt; &#60;&#x3E; &lt; \"");
    EXPECT_EQ(trimLeftWhitespace("\t \f\tx\t"), "x\t");
}

TEST(KindDetection, ChoosesTheReaderFromTheStartOfTheFileAndSaysWhy) {
    test::TestDirectory directory;
    struct Case {
        const char* name;
        std::string content; // "@": the fixture of that name in tests/data/import
        const char* kind;
        std::string reason;
    };
    // Two plain addresses against one anchor. The same text is used under two names below: as
    // notes.txt it is plain text, as notes.html the ending outweighs the count.
    const std::string tieNotes = "http://a.example.com/ one\nhttp://b.example.com/ two\n"
                                 "see <a href=\"http://c.example.com/\">c</a>\n";
    const std::string begins = "it begins with markup";
    const std::string anchors = "it holds anchors or headings";
    const std::string commaLayout = "its lines are in the quoted comma layout";
    const std::string plain = "it holds addresses in plain text";
    // Markup at the start decides first, even after blank lines or a byte order mark. The name
    // matters where the content leaves doubt, as in list.csv, where one line of five has the
    // quoted layout, or in an empty file.
    const Case cases[] = {
        {"a", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n", HtmlDocument, begins},
        {"a", "\n  <!doctype html>\n<p><a href=\"http://a.example.com/\">a</a>\n", HtmlDocument, begins},
        {"a", "\xEF\xBB\xBF<HTML>\r\n", HtmlDocument, begins},
        {"a", "<?xml version=\"1.0\"?>\n<html><a href=\"http://a.example.com/\">a</a>\n", HtmlDocument,
         begins},
        {"comment-first.html", "@", HtmlDocument, begins},
        {"a", "To do:\nfix <a class=x\n href=\"http://a.example.com/\">the link</a> on the page\n",
         HtmlDocument, anchors},
        {"notes.txt", tieNotes, AnyAsciiTextFile, "it holds more plain addresses than anchors"},
        {"notes.html", tieNotes, HtmlDocument,
         "it holds anchors beside plain addresses, and its name ends in .html"},
        {"a", "\n\"News\",\"http://n.example.com/\",\"N\",\"\",0\n", CommaDelimitedFile, commaLayout},
        {"a", "\xEF\xBB\xBF\"News\",\"http://n.example.com/\",\"N\"\r\n", CommaDelimitedFile, commaLayout},
        {"headed.csv", "@", CommaDelimitedFile, commaLayout},
        {"list.csv", "Links\n\"A\",\"http://a.example.com/\",\"A\"\nhttp://b.example.com/\nc\nd\n",
         CommaDelimitedFile, "it holds lines in the quoted comma layout, and its name ends in .csv"},
        {"a", "Notes: http://a.example.com/ and more\n", AnyAsciiTextFile, plain},
        {"a", "Name,Address\n\"A\",\"http://a.example.com/\"\n", AnyAsciiTextFile, plain},
        {"a", "", AnyAsciiTextFile, "it holds no anchors, headings or quoted comma lines"},
        {"empty.HTM", "", HtmlDocument, "it holds no links, and its name ends in .HTM"},
    };
    for (const auto& c : cases) {
        if (c.content == "@") {
            // A fixture keeps its own name, because the ending can take part in the choice.
            directory.copyFixture(std::filesystem::path("import") / c.name);
        } else {
            writeFile(c.name, c.content);
        }
        const auto choice = detectImportKind(c.name);
        EXPECT_EQ(choice.kind, c.kind) << c.name << ": " << c.content;
        EXPECT_EQ(choice.reason, c.reason) << c.name << ": " << c.content;
        // Many cases share the name "a", so no file is left for the next one.
        std::filesystem::remove(c.name);
    }
}

} // namespace
} // namespace qv::import
