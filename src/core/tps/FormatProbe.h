#pragma once

#include "tps/Bytes.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tps {

enum class FileFormat {
    Other,         // not in the older format (a store file of ours, or anything else)
    Older,         // the older format, in the clear
    OlderEncrypted // the older format under an owner password
};

inline constexpr std::size_t HeaderSize = 0x200;

// Tells from a file's first 512 bytes whether it is in the older format. An encrypted file is
// recognised with `ownerPassword`, and without it by the transform's traces: it keeps every 64-byte
// block on its own with one key, so the header's similar blocks stay alike, while a file encrypted
// by a real cipher looks random.
FileFormat probeFormat(ByteSpan firstBytes, std::string_view ownerPassword);
FileFormat probeFile(const std::filesystem::path& path, std::string_view ownerPassword);

// The byte forms under which a password may have been given to the program that wrote a file:
// Windows-1252 first, where it differs from the UTF-8 bytes.
std::vector<std::string> passwordBytes(std::string_view password);

// True when the first 512 bytes are the header of a file in the clear.
bool isPlainHeader(ByteSpan header);

} // namespace qv::tps
