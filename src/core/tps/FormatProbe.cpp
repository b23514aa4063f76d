/*
 * Decides from the first 512 bytes whether a file is in the older format, in the clear or
 * encrypted. probeFile reads those bytes and hands them to probeFormat, which rules out SQLite
 * files, then looks for a plain header, then tries the owner password, and last looks for blocks
 * that resemble each other. The answer rests on the header alone; nothing here looks further into
 * the file.
 */
#include "tps/FormatProbe.h"

#include "tps/CodePage.h"
#include "tps/OwnerKey.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace qv::tps {
namespace {

constexpr std::string_view Signature = "tOpS";
constexpr std::size_t SignatureOffset = 0x0E;
// Equal bytes at the same places that two blocks of random data share with a chance below 1e-20.
constexpr std::size_t AlikeBytes = 16;

bool isConstant(const std::uint8_t* block) {
    return std::all_of(block, block + OwnerKey::BlockSize, [block](std::uint8_t b) { return b == block[0]; });
}

// Compares each of the 8 header blocks with the later ones, byte by byte at equal places. Blocks
// of one repeated byte are left out on both sides, because two such blocks with the same byte
// would pass without any encryption.
bool hasAlikeBlocks(ByteSpan header) {
    constexpr std::size_t blocks = HeaderSize / OwnerKey::BlockSize;
    for (std::size_t a = 0; a < blocks; ++a) {
        const std::uint8_t* first = header.data() + a * OwnerKey::BlockSize;
        if (isConstant(first)) {
            continue;
        }
        for (std::size_t b = a + 1; b < blocks; ++b) {
            const std::uint8_t* second = header.data() + b * OwnerKey::BlockSize;
            std::size_t equal = 0;
            for (std::size_t i = 0; i < OwnerKey::BlockSize; ++i) {
                equal += first[i] == second[i] ? 1 : 0;
            }
            if (equal >= AlikeBytes && !isConstant(second)) {
                return true;
            }
        }
    }
    return false;
}

// Decrypting the first 64 bytes is enough, as the zero word at 0 and the signature at 0x0E both
// lie there; the copy keeps the caller's header intact.
bool opensWith(ByteSpan header, std::string_view password) {
    for (const auto& bytes : passwordBytes(password)) {
        std::array<std::uint8_t, HeaderSize> copy{};
        std::memcpy(copy.data(), header.data(), HeaderSize);
        OwnerKey(bytes).decrypt(copy.data());
        if (isPlainHeader(copy)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isPlainHeader(ByteSpan header) {
    return header.size() >= HeaderSize && le32(header.data()) == 0 &&
           std::memcmp(header.data() + SignatureOffset, Signature.data(), Signature.size()) == 0;
}

std::vector<std::string> passwordBytes(std::string_view password) {
    std::vector<std::string> forms;
    if (auto ansi = utf8ToWindows1252(password); ansi && *ansi != password) {
        forms.push_back(std::move(*ansi));
    }
    forms.emplace_back(password);
    return forms;
}

FileFormat probeFormat(ByteSpan firstBytes, std::string_view ownerPassword) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    static constexpr std::string_view sqlite("SQLite format 3\0", 16);
    if (firstBytes.size() < HeaderSize || std::memcmp(firstBytes.data(), sqlite.data(), sqlite.size()) == 0) {
        return FileFormat::Other;
    }
    const ByteSpan header = firstBytes.first(HeaderSize);
    if (isPlainHeader(header)) {
        return FileFormat::Older;
    }
    if ((!ownerPassword.empty() && opensWith(header, ownerPassword)) || hasAlikeBlocks(header)) {
        return FileFormat::OlderEncrypted;
    }
    return FileFormat::Other;
}

FileFormat probeFile(const std::filesystem::path& path, std::string_view ownerPassword) {
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint8_t, HeaderSize> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) {
        return FileFormat::Other;
    }
    return probeFormat(header, ownerPassword);
}

} // namespace qv::tps
