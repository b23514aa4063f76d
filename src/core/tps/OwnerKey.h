#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv::tps {

// The keyed transform under which a file written with an owner password is stored: every 64-byte
// block of the header and of the file's blocks, each on its own with the same key.
class OwnerKey final {
public:
    static constexpr std::size_t BlockSize = 64;

    // `password` as the bytes the writing program used (no terminator).
    explicit OwnerKey(std::string_view password);

    void decrypt(std::uint8_t* block) const;
    void encrypt(std::uint8_t* block) const;

    const std::array<std::uint32_t, 16>& words() const { return m_words; }

private:
    std::array<std::uint32_t, 16> m_words{};
};

} // namespace qv::tps
