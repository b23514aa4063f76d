/*
 * Replaces HTML character references in a text by their characters in UTF-8. decode() copies the
 * text between references, cuts out the name between "&" and ";" and has it resolved as a number
 * or looked up in a table built on first use. Throughout, the value 0 means that there is nothing
 * to replace, and the reference is then copied as written. The two public functions differ only in
 * whether references to "<" and ">" are resolved.
 */
#include "import/CharacterReferences.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <unordered_map>

namespace qv::import {
namespace {

// The names of HTML 4, by runs of consecutive characters ("" where a run has a gap) and one by one.
constexpr std::array<std::string_view, 96> Latin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// The position gives the code: "Alpha" is 913 and "Sigma", at index 18, is 931. The empty entry at
// index 17 stands for the unassigned code 930; without it, every name from "Sigma" on would be one
// too low.
constexpr std::array<std::string_view, 25> GreekCapitalNames = {
    "Alpha", "Beta",   "Gamma",   "Delta", "Epsilon", "Zeta",    "Eta",  "Theta", "Iota",
    "Kappa", "Lambda", "Mu",      "Nu",    "Xi",      "Omicron", "Pi",   "Rho",   "",
    "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"};
// Here index 17 is in use: the final sigma "sigmaf" is 945 + 17 = 962, and "sigma" follows with
// 963.
constexpr std::array<std::string_view, 25> GreekSmallNames = {
    "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",  "theta", "iota",
    "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",   "rho",   "sigmaf",
    "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega"};
// Names whose codes do not form long runs, each with its code. "apos" comes from XML and is not
// among the names of HTML 4.
constexpr std::pair<std::string_view, std::uint32_t> OtherNames[] = {
    {"quot", 34},     {"amp", 38},      {"apos", 39},      {"lt", 60},        {"gt", 62},
    {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},
    {"fnof", 402},    {"circ", 710},    {"tilde", 732},    {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250},
    {"oline", 8254},  {"frasl", 8260},  {"euro", 8364},    {"image", 8465},   {"weierp", 8472},
    {"real", 8476},   {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},
    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},
    {"uArr", 8657},   {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704},
    {"part", 8706},   {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},
    {"notin", 8713},  {"ni", 8715},     {"prod", 8719},    {"sum", 8721},     {"minus", 8722},
    {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},    {"infin", 8734},   {"ang", 8736},
    {"and", 8743},    {"or", 8744},     {"cap", 8745},     {"cup", 8746},     {"int", 8747},
    {"there4", 8756}, {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},
    {"equiv", 8801},  {"le", 8804},     {"ge", 8805},      {"sub", 8834},     {"sup", 8835},
    {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855},
    {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970},
    {"rfloor", 8971}, {"lang", 9001},   {"rang", 9002},    {"loz", 9674},     {"spades", 9824},
    {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830}};

using NameTable = std::unordered_map<std::string_view, std::uint32_t>;

// Enters a run of names, the first having the code `first` and each further position one more. The
// table holds views, so the names must outlive it, as string literals do.
template <std::size_t N>
void addRun(NameTable& table, const std::array<std::string_view, N>& names, std::uint32_t first) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!names[i].empty()) {
            table.emplace(names[i], first + static_cast<std::uint32_t>(i));
        }
    }
}

const NameTable& namedReferences() {
    // Built once, on the first call; the language makes this initialization safe when several
    // threads arrive together.
    static const NameTable table = [] {
        NameTable names;
        // Latin-1 names start at the no-break space, 0xA0 or 160. "eacute" at index 73 thus gets
        // 233.
        addRun(names, Latin1Names, 0xA0);
        addRun(names, GreekCapitalNames, 913);
        addRun(names, GreekSmallNames, 945);
        for (const auto& [name, value] : OtherNames) {
            names.emplace(name, value);
        }
        return names;
    }();
    return table;
}

// Appends one code point as one to four bytes of UTF-8: the lead byte tells the length, and each
// byte after it carries six bits. 233 becomes C3 A9, and the euro sign 8364 (0x20AC) becomes E2 82
// AC. The value is not checked here; numericReference() and the tables supply only valid ones.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The character a numeric reference ("#38", "#x26") stands for; 0 when it names none.
std::uint32_t numericReference(std::string_view name) {
    // The name must start with "#". The "x" is skipped here because from_chars() accepts no prefix
    // for base 16.
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // All the characters must be digits of the base: "#38a" stops early, "#" and "#x" have none,
    // and a number too large for 32 bits gives an error. Each of these yields 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    // Surrogates and values above 0x10FFFF are no characters and have no valid UTF-8 form. "#0"
    // falls together with the value for "none", so it stays as written.
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return (value == 0 || surrogate || value > 0x10FFFF) ? 0 : value;
}

std::uint32_t namedReference(std::string_view name) {
    const auto& names = namedReferences();
    // The lookup distinguishes letter case, as it must: "dagger" and "Dagger" are different
    // characters.
    const auto found = names.find(name);
    return found == names.end() ? 0 : found->second;
}

// How far a reference's ";" is looked for: further on it ends no reference (and a text full of "&"
// is read once).
constexpr std::size_t LongestName = 32;

std::string decode(std::string_view text, bool keepMarkup) {
    std::string out;
    // A resolved reference is shorter than its written form, so the result fits into the size of
    // the text.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        // The window holds a name of up to 32 characters and its ";". For "&amp;" the ";" is found
        // at 3, which is also the length of the name. An "&" at the very end gives an empty
        // window.
        const auto semicolon = text.substr(amp + 1, LongestName + 1).find(';');
        const std::string_view name =
            semicolon == std::string_view::npos ? std::string_view{} : text.substr(amp + 1, semicolon);
        std::uint32_t value = name.empty()     ? 0
                              : name[0] == '#' ? numericReference(name)
                                               : namedReference(name);
        // The value is tested rather than the name, so "&lt;", "&#60;" and "&#x3C;" are all kept.
        if (keepMarkup && (value == '<' || value == '>')) {
            value = 0;
        }
        if (value == 0) {
            // Only the "&" is copied and the search resumes right behind it, because the supposed
            // name may contain a real reference: "&foo&amp;" becomes "&foo&".
            out.push_back('&');
            pos = amp + 1;
        } else {
            appendUtf8(out, value);
            // Going on behind the ";" means that a result is not decoded again: "a&amp;lt;"
            // becomes "a&lt;", not "a<".
            pos = amp + 1 + semicolon + 1;
        }
    }
    return out;
}

} // namespace

std::string decodeCharacterReferences(std::string_view text) {
    return decode(text, false);
}

// "&lt;b&gt; &amp; c" becomes "&lt;b&gt; & c" here, and "<b> & c" in decodeCharacterReferences().
std::string decodeTextReferences(std::string_view text) {
    return decode(text, true);
}

} // namespace qv::import
