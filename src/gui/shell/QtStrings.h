#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qv::gui {

// The core speaks UTF-8 std::string; widgets speak QString. Conversions happen here, at the edge.
inline QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStd(const QString& text) {
    return text.toStdString();
}

} // namespace qv::gui
