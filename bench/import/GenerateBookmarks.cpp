// Writes a bookmark file of the shape the browsers export: a header, nested <H3> folders over <DL>
// lists, one <DT><A HREF=...> per line with ADD_DATE, ICON data of a few kilobytes on every tenth
// link and a <DD> description on every twentieth.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr long LinksPerFolder = 50;
constexpr long FoldersPerGroup = 8;

std::string iconData(std::mt19937& random) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data = "data:image/png;base64,iVBORw0KGgo";
    const std::size_t length = 1500 + random() % 3000;
    for (std::size_t i = 0; i < length; ++i) {
        data.push_back(alphabet[random() % 64]);
    }
    return data;
}

void writeLink(std::FILE* out, long n, std::mt19937& random) {
    const long date = 1600000000 + n;
    std::fprintf(out,
                 "            <DT><A HREF=\"https://site%ld.example.com/path/%ld?ref=bench&amp;n=%ld\" "
                 "ADD_DATE=\"%ld\"",
                 n % 9973, n, n, date);
    if (n % 10 == 0) {
        std::fprintf(out, " ICON=\"%s\"", iconData(random).c_str());
    }
    std::fprintf(out, ">Page %ld of the benchmark collection</A>\n", n);
    if (n % 20 == 0) {
        std::fprintf(out, "            <DD>Notes on page %ld\n", n);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_import_generate LINKS OUTPUT\n");
        return 2;
    }
    const long links = std::atol(argv[1]);
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr || links < 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::mt19937 random(20240601);
    std::fprintf(out, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<!-- This is an automatically generated file.\n     It will be read and overwritten.\n"
                      "     DO NOT EDIT! -->\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n");
    long written = 0;
    for (long folder = 0; written < links; ++folder) {
        if (folder % FoldersPerGroup == 0) {
            std::fprintf(out,
                         "    <DT><H3 ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1600000001\">Group %ld</H3>\n"
                         "    <DL><p>\n",
                         folder / FoldersPerGroup);
        }
        std::fprintf(out, "        <DT><H3 ADD_DATE=\"1600000000\">Folder %ld</H3>\n        <DL><p>\n",
                     folder);
        for (long i = 0; i < LinksPerFolder && written < links; ++i) {
            writeLink(out, written++, random);
            if (i == LinksPerFolder / 2) {
                std::fprintf(out, "            <HR>\n");
            }
        }
        std::fprintf(out, "        </DL><p>\n");
        if (folder % FoldersPerGroup == FoldersPerGroup - 1 || written >= links) {
            std::fprintf(out, "    </DL><p>\n");
        }
    }
    std::fprintf(out, "</DL><p>\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
