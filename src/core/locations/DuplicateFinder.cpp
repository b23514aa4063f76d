/*
 * Finds stored locations whose addresses come down to the same normal form. The calling thread
 * scans the table into blocks of rows, and worker threads turn the addresses of a block into
 * hashes of their normal forms. When the scan is done the hashes are sorted, and rows that share
 * one are normalised a second time and compared by their real form, so a hash collision cannot
 * make a group. The blocks stay in memory until then, because a hash leads back to its row by
 * block and row number.
 */
#include "locations/DuplicateFinder.h"

#include "locations/NormalLocation.h"
#include "store/Table.h"

#include <sched.h>

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <thread>

namespace qv::locations {
namespace {

constexpr std::size_t ChunkRows = 32768;

// Addresses as they were read, one block at a time, kept until the groups are known.
struct Chunk {
    std::vector<std::int64_t> ids;
    std::string texts;
    std::vector<std::uint32_t> ends; // where each address ends in `texts`

    // An address starts where the one before it ended: with `texts` "abcd" and `ends` {3, 4}, row
    // 0 is "abc" and row 1 is "d". The view points into `texts`, so it must not be kept across an
    // append to the block.
    std::string_view text(std::size_t row) const {
        const std::uint32_t start = row == 0 ? 0 : ends[row - 1];
        return std::string_view(texts).substr(start, ends[row] - start);
    }
};

// Stands in for a row's normal form while the table is read; `chunk` and `row` are the way back to
// its address and id.
struct Entry {
    std::uint64_t hash;
    std::uint32_t chunk;
    std::uint32_t row;
};

// The cores this process may run on, which may be fewer than the machine has.
std::size_t usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&cores));
    }
    // hardware_concurrency() may answer 0 when it cannot tell, and at least one worker is needed.
    return std::max(1U, std::thread::hardware_concurrency());
}

// Runs on a worker thread and reads the block without a lock, so the block has to be complete and
// must not move until the result has been collected.
std::vector<Entry> hashChunk(const Chunk& chunk, std::uint32_t index) {
    std::vector<Entry> entries;
    entries.reserve(chunk.ids.size());
    const std::hash<std::string> hasher;
    for (std::uint32_t row = 0; row < chunk.ids.size(); ++row) {
        // Locations without an address name no site: they are no group, however many there are.
        auto form = normalLocation(chunk.text(row));
        if (!form.empty()) {
            entries.push_back({hasher(form), index, row});
        }
    }
    return entries;
}

// Pairs the begin and end calls, so that every way out of find() ends the large read. Copying is
// barred because a copy would end the same read twice.
class LargeRead final {
public:
    explicit LargeRead(store::Session& session)
        : m_session(session) {
        m_session.beginLargeRead(store::StoreFile::Data);
    }
    ~LargeRead() { m_session.endLargeRead(store::StoreFile::Data); }
    LargeRead(const LargeRead&) = delete;
    LargeRead& operator=(const LargeRead&) = delete;

private:
    store::Session& m_session;
};

// The locations of one hash: grouped by their real normal form, each group in location order.
void addGroups(const std::vector<Chunk>& chunks, std::vector<Entry>::const_iterator first,
               std::vector<Entry>::const_iterator last, std::vector<DuplicateGroup>& groups) {
    // A shared hash does not prove a shared form. If three rows have form A and one has form B
    // under the same hash, A becomes a group of three and B is passed over below. The pointers
    // stay good because the entries are not changed meanwhile.
    std::map<std::string, std::vector<const Entry*>> byForm;
    for (auto entry = first; entry != last; ++entry) {
        byForm[normalLocation(chunks[entry->chunk].text(entry->row))].push_back(&*entry);
    }
    for (auto& [form, entries] : byForm) {
        if (entries.size() < 2) {
            continue;
        }
        const auto textOf = [&](const Entry* entry) { return chunks[entry->chunk].text(entry->row); };
        const auto idOf = [&](const Entry* entry) { return chunks[entry->chunk].ids[entry->row]; };
        // Identical addresses are ordered by id, which makes the member order independent of how
        // the unstable sort by hash left them.
        std::sort(entries.begin(), entries.end(), [&](const Entry* a, const Entry* b) {
            return std::pair(textOf(a), idOf(a)) < std::pair(textOf(b), idOf(b));
        });
        auto& group = groups.emplace_back();
        group.normal = form;
        for (const auto* entry : entries) {
            group.members.push_back(idOf(entry));
        }
    }
}

} // namespace

bool DuplicateFinder::find(std::vector<DuplicateGroup>& groups) {
    groups.clear();
    m_cancelled = false;
    auto& locations = m_session.locations();
    const store::TableUse use(locations);
    if (!locations.ensureOpen()) {
        return false;
    }
    std::int64_t total = 0;
    {
        // The highest id serves as a cheap estimate of the row count. Gaps left by deleted rows
        // make it too high, which costs a little reserved space. The braces end this statement
        // before the large read begins.
        store::Statement highest(m_session.connection(), "SELECT max(Id) FROM " + locations.qualifiedName());
        total = highest.step() == SQLITE_ROW ? highest.integer(0) : 0;
    }
    // Declared before `scan`, so the statement is destroyed first and the large read ends after
    // it.
    const LargeRead largeRead(m_session);
    store::Statement scan(m_session.connection(),
                          "SELECT Id, Location FROM " + locations.qualifiedName() + " NOT INDEXED");
    if (!scan.valid()) {
        return false;
    }
    // The reading thread hands each block to a worker and goes on reading.
    const std::size_t workers = usableCores();
    // The order of declaration matters: `pending` is destroyed before `chunks`, and a future from
    // std::async waits for its thread, so an early exit cannot take a block away from a worker.
    std::vector<Chunk> chunks;
    std::vector<Entry> entries;
    std::deque<std::future<std::vector<Entry>>> pending;
    const auto collect = [&] {
        auto hashed = pending.front().get();
        pending.pop_front();
        entries.insert(entries.end(), hashed.begin(), hashed.end());
    };
    const auto dispatch = [&] {
        const auto index = static_cast<std::uint32_t>(chunks.size() - 1);
        pending.push_back(std::async(std::launch::async, hashChunk, std::cref(chunks[index]), index));
        // Waiting for the oldest block keeps at most `workers` blocks in flight and holds the
        // reader back when hashing is slower than reading.
        while (pending.size() > workers) {
            collect();
        }
    };
    // For a highest id of 100000 this reserves 3 + 2 = 5 blocks, where 4 would hold that many
    // rows.
    chunks.reserve(static_cast<std::size_t>(total) / ChunkRows + 2);
    int rc = SQLITE_ROW;
    while ((rc = scan.step()) == SQLITE_ROW) {
        if (chunks.empty() || chunks.back().ids.size() == ChunkRows) {
            if (!chunks.empty()) {
                // The stop request is asked again after the loop, so once it has answered true it
                // must go on doing so.
                if (stopped()) {
                    break;
                }
                dispatch();
                if (m_progress) {
                    // Progress is told as the last id read, on the same scale as `total`.
                    m_progress(chunks.back().ids.back(), total);
                }
            }
            if (chunks.size() == chunks.capacity()) {
                // More rows than the highest id promised (another user adding meanwhile): blocks
                // must not move while workers read them.
                while (!pending.empty()) {
                    collect();
                }
            }
            chunks.emplace_back().ids.reserve(ChunkRows);
        }
        auto& chunk = chunks.back();
        chunk.ids.push_back(scan.integer(0));
        chunk.texts += scan.textView(1);
        chunk.ends.push_back(static_cast<std::uint32_t>(chunk.texts.size()));
    }
    // The loop hands a block over when the next row needs a new one, so the last block is still
    // waiting here, full or not.
    if (!chunks.empty() && !stopped()) {
        dispatch();
    }
    while (!pending.empty()) {
        collect();
    }
    if (stopped()) {
        m_cancelled = true;
        return true;
    }
    // Any code but SQLITE_DONE means that the scan broke off early; groups from part of the table
    // would be misleading, so none are given.
    if (rc != SQLITE_DONE) {
        m_session.errors().raise(shell::msg::RecordRetrievalError,
                                 {.file = locations.messageName(),
                                  .errorText = store::errorMessage(m_session.connection()),
                                  .errorCode = rc});
        return false;
    }
    if (m_progress) {
        m_progress(total, total);
    }
    // Brings equal hashes next to each other, so that one pass over the runs finds the candidates.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    for (auto first = entries.begin(); first != entries.end();) {
        const auto last =
            std::find_if(first, entries.end(), [&](const Entry& entry) { return entry.hash != first->hash; });
        if (last - first >= 2) {
            addGroups(chunks, first, last, groups);
        }
        first = last;
    }
    std::sort(groups.begin(), groups.end(),
              [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.normal < b.normal; });
    return true;
}

} // namespace qv::locations
