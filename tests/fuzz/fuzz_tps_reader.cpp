// Feeds arbitrary bytes to the reader of the older record-store format: open, list the tables and
// read every record with its memos. Whatever the input, it must end in a value or a clean error.
#include "tps/TpsFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    // The seeds include a file under the owner password "a"; a file in the clear ignores it.
    auto opened = qv::tps::TpsFile::fromBytes(std::move(bytes), "fuzz.tps", "a");
    if (!opened) {
        return 0;
    }
    for (const auto& table : opened.value()->tables()) {
        auto reader = opened.value()->records(table);
        qv::tps::Record record;
        while (reader.next(record)) {
            for (const auto& value : record.fields) {
                (void)qv::tps::displayText(value);
            }
        }
    }
    return 0;
}
