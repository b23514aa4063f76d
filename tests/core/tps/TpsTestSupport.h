#pragma once

#include "support/TestDirectory.h"
#include "tps/TpsFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::test {

// Carries TPS files and raw bytes through opening, table listing and record reading for the tests.
// Failures take two routes: openOrFail and readAll record a test failure and carry on, so a caller
// must still check the pointer for null, while readEverything hands the error's text back for
// damaged input to be judged by.
inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<tps::TpsFile> openOrFail(tps::Result<std::unique_ptr<tps::TpsFile>> opened) {
    if (!opened) {
        ADD_FAILURE() << opened.error().text;
        return nullptr;
    }
    return std::move(opened.value());
}

// Every record of a table; a read error fails the test.
inline std::vector<tps::Record> readAll(const tps::TpsFile& file, const tps::TableInfo& table) {
    std::vector<tps::Record> records;
    auto reader = file.records(table);
    tps::Record record;
    while (reader.next(record)) {
        records.push_back(record);
    }
    // next() returns false both at the end and on an error, so the error is looked at once the
    // loop is over. The streamed text is evaluated only when the expectation fails, when an error
    // is present.
    EXPECT_FALSE(reader.error().has_value()) << reader.error()->text;
    return records;
}

// The value of a top-level field, by its name without prefix.
inline const tps::Value& fieldOf(const tps::TableInfo& table, const tps::Record& record,
                                 std::string_view name) {
    const int index = table.findField(name);
    const auto topLevel = table.topLevelFields();
    for (std::size_t i = 0; i < topLevel.size(); ++i) {
        // Values are stored by position among the top-level fields, not by field index: with
        // topLevel {0, 3}, field 3 is fields[1]. An index outside that list ends in the throw.
        if (topLevel[i] == index) {
            return record.fields[i];
        }
    }
    throw std::out_of_range(std::string("no top-level field ") + std::string(name));
}

// Opens and reads everything; the error's text when something fails, else "".
inline std::string readEverything(std::vector<std::uint8_t> bytes, const std::string& owner = {}) {
    auto opened = tps::TpsFile::fromBytes(std::move(bytes), "damaged.tps", owner);
    if (!opened) {
        return opened.error().text;
    }
    for (const auto& table : opened.value()->tables()) {
        auto reader = opened.value()->records(table);
        tps::Record record;
        while (reader.next(record)) {
        }
        if (reader.error()) {
            return reader.error()->text;
        }
    }
    return {};
}

} // namespace qv::test
