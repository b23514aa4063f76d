#pragma once

#include "shell/Text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::store {

// A fixed-width text field. Every value is made storable text first (shell::storableText: UTF-8,
// no NUL), then a longer value is cut to the width (in characters, never splitting one); trailing
// blanks are not kept, since every comparison ignores them.
template <std::size_t Width> class FixedText final {
public:
    static constexpr std::size_t width = Width;

    FixedText() = default;
    FixedText(std::string_view value) { assign(value); }          // NOLINT: implicit on purpose
    FixedText(const char* value) { assign(std::string_view(value)); } // NOLINT
    FixedText(const std::string& value) { assign(value); }         // NOLINT

    FixedText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }
    FixedText& operator=(const char* value) { return *this = std::string_view(value); }
    FixedText& operator=(const std::string& value) { return *this = std::string_view(value); }

    const std::string& str() const { return m_value; }
    const char* c_str() const { return m_value.c_str(); }
    operator std::string_view() const { return m_value; } // NOLINT
    bool empty() const { return m_value.empty(); }
    void clear() { m_value.clear(); }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.m_value == b.m_value; }
    friend bool operator==(const FixedText& a, std::string_view b) { return a.m_value == shell::trimRight(b); }
    friend bool operator==(const FixedText& a, const char* b) { return a == std::string_view(b); }
    friend bool operator==(const FixedText& a, const std::string& b) { return a == std::string_view(b); }

private:
    // A value of at most Width bytes has at most Width characters: only longer ones need counting.
    // Assigning in place keeps the buffer, so a record read row after row allocates no more.
    void assign(std::string_view value) {
        if (!shell::isStorableText(value)) {
            assign(shell::storableText(value));
            return;
        }
        if (value.size() <= Width) {
            m_value.assign(shell::trimRight(value));
            return;
        }
        const std::string cut = shell::cutToWidth(value, Width);
        m_value.assign(shell::trimRight(cut));
    }

    std::string m_value;
};

} // namespace qv::store
