#pragma once

#include <string_view>

namespace qv::import {

// Finds the links of one input format, a line at a time, and hands them to a LocationSink.
class FormatReader {
public:
    virtual ~FormatReader() = default;
    virtual void readLine(std::string_view line) = 0;
};

} // namespace qv::import
