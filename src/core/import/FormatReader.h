#pragma once

#include <string_view>

namespace qv::import {

// Finds the links of one input format, a line at a time, and hands them to a LocationSink.
class FormatReader {
public:
    virtual ~FormatReader() = default;
    virtual void readLine(std::string_view line) = 0;
    // The end of the file: what the reader still holds (an anchor whose tag never ended) is handed on.
    virtual void finish() {}
};

} // namespace qv::import
