#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qv::tps {

// What went wrong while reading a file: the text names the file, where in it (the header, a page,
// a table or a record) and what was wrong.
struct ReadError {
    enum class Kind {
        Damaged,     // the file breaks the format's rules
        WrongOwner,  // the file is encrypted and the owner password given does not open it
        Unsupported, // something the reader does not read (another encryption, external memos)
        Io           // the file could not be read
    };
    Kind kind = Kind::Damaged;
    std::string text;
};

// A value, or the error that kept it from being read.
template <class T> class [[nodiscard]] Result final {
public:
    Result(T value)
        : m_value(std::move(value)) {}
    Result(ReadError error)
        : m_value(std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_value); }
    const T& value() const { return std::get<0>(m_value); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const ReadError& error() const { return std::get<1>(m_value); }

private:
    std::variant<T, ReadError> m_value;
};

} // namespace qv::tps
