#pragma once

#include "shell/Text.h"

#include <string>
#include <string_view>

namespace qv::store {

// A key value as the store keeps it (shell::keyText), written into `out` so that its buffer is
// kept. Plain ASCII, the common case, is folded here without decoding; anything else takes the
// full Unicode folding.
inline void foldKeyInto(std::string_view text, std::string& out) {
    text = shell::trimRight(text);
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (static_cast<unsigned char>(ch) >= 0x80) {
            out = shell::keyText(text);
            return;
        }
        out[i] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch;
    }
}

} // namespace qv::store
