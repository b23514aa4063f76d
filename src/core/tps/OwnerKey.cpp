/*
 * Turns a password into 16 key words and uses them to encrypt or decrypt one 64-byte block in
 * place. The constructor does all the key work, so one object serves any number of blocks; both
 * transforms load the block as little-endian words, run 16 steps and store it back. decrypt undoes
 * encrypt only because it takes the key words in the opposite order.
 */
#include "tps/OwnerKey.h"

#include "tps/Bytes.h"

#include <vector>

namespace qv::tps {
namespace {

void loadWords(const std::uint8_t* block, std::array<std::uint32_t, 16>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = le32(block + 4 * i);
    }
}

void storeWords(const std::array<std::uint32_t, 16>& words, std::uint8_t* block) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            block[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
        }
    }
}

} // namespace

OwnerKey::OwnerKey(std::string_view password) {
    std::vector<std::uint8_t> bytes(password.begin(), password.end());
    // The added zero keeps the modulus below at 1 or more, even for an empty password.
    bytes.push_back(0);
    std::array<std::uint8_t, BlockSize> filled{};
    for (std::size_t i = 0; i < BlockSize; ++i) {
        // 17 shares no factor with 64, so each place is filled exactly once: i = 1 goes to 17 and
        // i = 4 to 68 % 64 = 4.
        filled[(i * 17) % BlockSize] = static_cast<std::uint8_t>(i + bytes[(i + 1) % bytes.size()]);
    }
    loadWords(filled.data(), m_words);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < m_words.size(); ++i) {
            const std::uint32_t a = m_words[i];
            const std::size_t j = a % 16;
            const std::uint32_t b = m_words[j];
            // When j equals i the second store wins, so these two must keep their order.
            m_words[j] = a + (a & b);
            m_words[i] = a + (a | b);
        }
    }
}

// Each step swaps the bits that the key word selects between two words and adds the key word.
void OwnerKey::decrypt(std::uint8_t* block) const {
    std::array<std::uint32_t, 16> data{};
    loadWords(block, data);
    for (std::size_t step = m_words.size(); step-- > 0;) {
        const std::uint32_t k = m_words[step];
        const std::size_t j = k % 16;
        const std::uint32_t x = data[step] - k;
        // Both words are taken before either is stored; with j equal to step they are the same and
        // both stores agree.
        const std::uint32_t y = data[j] - k;
        data[step] = (x & k) | (y & ~k);
        data[j] = (y & k) | (x & ~k);
    }
    storeWords(data, block);
}

void OwnerKey::encrypt(std::uint8_t* block) const {
    std::array<std::uint32_t, 16> data{};
    loadWords(block, data);
    for (std::size_t step = 0; step < m_words.size(); ++step) {
        const std::uint32_t k = m_words[step];
        const std::size_t j = k % 16;
        const std::uint32_t a = data[step];
        const std::uint32_t b = data[j];
        data[step] = k + ((k & a) | (~k & b));
        data[j] = k + ((k & b) | (~k & a));
    }
    storeWords(data, block);
}

} // namespace qv::tps
