#include "store/StoreFileAccess.h"

#include "shell/FileAccess.h"

#include <system_error>

namespace qv::store {

std::string fileUri(const std::filesystem::path& path, AccessMode mode) {
    const std::string text = std::filesystem::absolute(path).lexically_normal().string();
    std::string uri = "file:";
    for (const char ch : text) {
        if (ch == '%' || ch == '?' || ch == '#') {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[static_cast<unsigned char>(ch) >> 4];
            uri += hex[static_cast<unsigned char>(ch) & 0x0F];
        } else {
            uri += ch;
        }
    }
    switch (mode) {
    case AccessMode::ReadOnly:
        return uri + "?mode=ro";
    case AccessMode::Unchanging:
        return uri + "?mode=ro&immutable=1";
    default:
        return uri;
    }
}

bool opensReadOnly(const std::filesystem::path& path) {
    return !shell::mayWrite(path) || !shell::mayWriteIn(path.parent_path());
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// A file that does not exist yet, or that nobody has written a page to.
bool isUnwritten(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error || size == 0;
}

} // namespace qv::store
