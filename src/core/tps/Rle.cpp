/*
 * Expands run-length coded bytes into a buffer of known size. expandRle alternates between a
 * literal run and a repeat count, both read by readCount, and checks each length against the room
 * left before it copies. For example, 03 41 42 43 02 gives the five bytes 41 42 43 43 43.
 */
#include "tps/Rle.h"

namespace qv::tps {
namespace {

// A count is one byte below 0x80, else two: the low seven bits and 128 times the second byte.
bool readCount(ByteSpan input, std::size_t& position, std::size_t& count) {
    if (position >= input.size()) {
        return false;
    }
    const std::uint8_t first = input[position++];
    if ((first & 0x80) == 0) {
        count = first;
        return true;
    }
    if (position >= input.size()) {
        return false;
    }
    // 85 02 gives 5 + 2 * 128 = 261; the largest count is 127 + 255 * 128 = 32767.
    count = (first & 0x7Fu) + static_cast<std::size_t>(input[position++]) * 128;
    return true;
}

} // namespace

bool expandRle(ByteSpan input, std::size_t expected, std::vector<std::uint8_t>& output, std::string& what) {
    output.clear();
    output.reserve(expected);
    std::size_t position = 0;
    while (position < input.size() && output.size() < expected) {
        std::size_t literal = 0;
        if (!readCount(input, position, literal)) {
            what = "the compressed body ends inside a count";
            return false;
        }
        if (literal == 0) {
            what = "the compressed body has an empty literal run";
            return false;
        }
        // readCount leaves position at or before the end, so the subtraction cannot wrap.
        if (literal > input.size() - position) {
            what = "a literal run of the compressed body runs past its end";
            return false;
        }
        if (literal > expected - output.size()) {
            what = "the compressed body expands beyond the page's expanded size";
            return false;
        }
        output.insert(output.end(), input.begin() + static_cast<std::ptrdiff_t>(position),
                      input.begin() + static_cast<std::ptrdiff_t>(position + literal));
        position += literal;
        if (position >= input.size() || output.size() >= expected) {
            break;
        }
        std::size_t repeat = 0;
        if (!readCount(input, position, repeat)) {
            what = "the compressed body ends inside a count";
            return false;
        }
        if (repeat > expected - output.size()) {
            what = "the compressed body expands beyond the page's expanded size";
            return false;
        }
        // A literal run is never empty, so output has a last byte to copy; a repeat of 0 adds
        // nothing and the next literal run follows.
        output.insert(output.end(), repeat, output.back());
    }
    if (output.size() != expected) {
        what = "the compressed body expands to " + std::to_string(output.size()) + " bytes instead of " +
               std::to_string(expected);
        return false;
    }
    // When a literal run completes the output, the loop stops before reading its repeat count; a
    // count of 0 is then still here and is accepted.
    const std::size_t left = input.size() - position;
    if (left > 1 || (left == 1 && input[position] != 0)) {
        what = "the compressed body has " + std::to_string(left) + " bytes after its end";
        return false;
    }
    return true;
}

} // namespace qv::tps
