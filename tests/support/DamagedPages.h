#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::test {

// Damage done on purpose to a closed, plain (not encrypted) store file, as a failing disk or a stray
// write would do it.

// Overwrites the first page of the table or key `name` with bytes that are no page at all.
void overwriteFirstPage(const std::filesystem::path& file, const std::string& name);

// Overwrites a page of records in the middle of the table `name`, which must span more than one page:
// the records on it are lost, every other one can still be read.
void overwriteMiddlePageOfRecords(const std::filesystem::path& file, const std::string& name);

// Gives the entry for `keyText` of the key `name` (of one text column) the record number `rowId`,
// which must fit in as many bytes as the entry's own: the key then names another record or one that
// is not stored, the record is missing from it, and every page still reads.
void renumberKeyEntry(const std::filesystem::path& file, const std::string& name, const std::string& keyText,
                      std::int64_t rowId);

// Overwrites eight bytes in the middle of one page of the encrypted `file`, trying the pages from the
// tenth on and putting each back until `wanted` says the damage is the kind the caller looks for.
// False when no page gave it.
bool damageOnePageSo(const std::filesystem::path& file, const std::function<bool()>& wanted);

} // namespace qv::test
