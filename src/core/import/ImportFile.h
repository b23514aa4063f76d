#pragma once

#include "import/CategoryAsker.h"
#include "import/CategoryDetermination.h"
#include "import/FormatReader.h"
#include "import/ImportSettings.h"
#include "import/LocationSink.h"
#include "store/BulkInsert.h"
#include "store/Records.h"
#include "store/Session.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::import {

struct ImportProgress {
    std::uint64_t bytesRead = 0;
    std::uint64_t totalBytes = 0;
    int percent() const { return totalBytes == 0 ? 100 : static_cast<int>(bytesRead * 100 / totalBytes); }
};

// How the caller follows and steers a run. Every function is called on the run's own thread.
struct ImportHooks {
    std::function<void(const ImportProgress&)> progress; // whenever the percentage read changes
    std::function<bool()> cancelRequested;               // asked before every line
    std::function<void()> refreshNotice;                 // at the end: open location lists re-read
    CategoryAsker* asker = nullptr;                      // for "Ask for Each URL"
    bool showCompletion = true;                          // the "Complete" box with the count
    // The run commits a batch once it has run `batchTime` or made `batchWrites` writes (0: no such
    // limit), so that other windows' saves wait for one batch at most and a stopped run keeps whole
    // batches. Both 0 make the whole run one transaction: other writers wait for all of it.
    long batchWrites = 0;
    std::chrono::milliseconds batchTime = DefaultBatchTime;

    static constexpr std::chrono::milliseconds DefaultBatchTime{500};
};

struct ImportOutcome {
    enum class Status { Finished, Cancelled, Failed };
    Status status = Status::Finished;
    long added = 0;
    long alreadyStored = 0; // locations passed over because their address is stored already
};

// One import run: reads the file line by line with the reader of the chosen kind and adds a
// location for every link found. Locations already stored are passed over silently; those added
// before a Cancel stay added.
class ImportFile final : private LocationSink {
public:
    static constexpr const char* ProcedureName = "ImportFile";
    static constexpr const char* LinesFileName = "ASCII file for import and export [ASCIIfile]";

    ImportFile(store::Session& session, ImportSettings settings, ImportHooks hooks = {});
    ~ImportFile() override;

    [[nodiscard]] ImportOutcome run();

    // The count line, e.g. "3 URL(s) imported.".
    static std::string countText(long added);
    // The text of the box shown at the end: the count line, and "(N already stored)" after it when
    // addresses were passed over because they are stored already.
    static std::string completionText(long added, long alreadyStored);
    // The text of the box that names the lines passed over for their length.
    static std::string longLinesText(const std::vector<std::uint64_t>& lines, std::size_t limit,
                                     const std::string& fileName);

private:
    AddResult addLocation(store::LocationsRecord& record) override;
    bool hasLastAdded() const override { return m_held.has_value() || m_lastAdded.has_value(); }
    void describeLastAdded(std::string_view siteInfo) override;
    void forgetLastAdded() override;

    AddResult insert(store::LocationsRecord& record);
    void insertHeld();

    std::unique_ptr<FormatReader> makeReader();
    bool readLines(class LineFile& lines);
    void reportProgress(const LineFile& lines);
    void reportLongLines(const LineFile& lines);
    void reportUnreadable(bool creating, int errorNumber);
    bool beginBatch();
    bool batchIsFull() const;
    bool commitBatch();
    void finish();

    store::Session& m_session;
    ImportSettings m_settings;
    ImportHooks m_hooks;
    CategoryDetermination m_categories;
    std::string m_guess;
    bool m_batched;
    // In a bookmark file the insert of a location waits for the next line, which may be the "<DD>"
    // line that describes it: one write instead of an insert and an update.
    bool m_holdsInserts;
    std::optional<store::BulkInsert> m_bulk;
    std::optional<store::LocationsRecord> m_held;
    std::optional<store::LocationsRecord> m_lastAdded;
    long m_added = 0;
    long m_alreadyStored = 0;
    long m_pendingAdds = 0;
    long m_pendingWrites = 0;
    std::chrono::steady_clock::time_point m_batchStarted;
    bool m_failed = false;
    int m_lastPercent = -1;
};

} // namespace qv::import
