#include "store/Session.h"

#include "store/FolderWork.h"
#include "store/FormatUpgrade.h"
#include "store/HeldLocks.h"
#include "store/Salvage.h"
#include "store/SearchIndex.h"
#include "store/StoreFileAccess.h"

#include <chrono>
#include <thread>

#include <system_error>
#include <utility>
#include <vector>

// The damage checks of an attached file and the rebuild of a damaged one from its records.
namespace qv::store {
namespace {

// "URLDATA.TPS.damaged", or with a number after it when that name is taken.
std::filesystem::path keptAsDamaged(const std::filesystem::path& file) {
    std::filesystem::path kept = file.string() + ".damaged";
    std::error_code error;
    for (int n = 1; std::filesystem::exists(kept, error); ++n) {
        kept = file.string() + ".damaged." + std::to_string(n);
    }
    return kept;
}

} // namespace

bool Session::verifyAttached(StoreFile file, const std::filesystem::path& path) {
    const std::string schema = schemaOf(file);
    Statement probe(m_db, "SELECT count(*) FROM " + schema + ".sqlite_master");
    if (probe.step() != SQLITE_ROW) {
        m_findings[file] = {errorMessage(m_db)};
        return false;
    }
    const auto due = m_store.checkDue(path);
    if (due == OwedCheck::None) {
        return true;
    }
    m_findings[file] = damageFindings(file, due);
    if (!m_findings[file].empty()) {
        return false;
    }
    m_store.noteSound(path);
    return true;
}

// The quick check reads every page and checks the structure of every tree; the full one also looks
// up every record in every key, which at a million locations takes many times as long.
std::vector<std::string> Session::damageFindings(StoreFile file, OwedCheck kind) {
    constexpr int MostFindings = 20;
    const char* pragma = kind == OwedCheck::Quick ? ".quick_check(" : ".integrity_check(";
    Statement check(m_db, "PRAGMA " + schemaOf(file) + pragma + std::to_string(MostFindings) + ")");
    std::vector<std::string> findings;
    int rc = SQLITE_ROW;
    while ((rc = check.step()) == SQLITE_ROW) {
        if (check.textView(0) != "ok") {
            findings.push_back(check.text(0));
        }
    }
    if (rc != SQLITE_DONE) {
        findings.push_back(errorMessage(m_db));
    }
    check.reset();
    return findings;
}

void Session::noteDamageSeen(StoreFile file) {
    m_store.noteDamageSeen(pathOf(file));
}

// Nobody else may have the file open while it is replaced: not another program (whose locks show
// it), nor another session of this one.
bool Session::waitUntilNobodyElseUses(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMilliseconds);
    const auto usedByOthers = [&] {
        auto& locks = HeldLocks::ofThisProcess();
        if (locks.opens(path) > 0) {
            return true;
        }
        for (const auto& name : {path, std::filesystem::path(path.string() + "-shm")}) {
            const auto id = fileIdOf(name);
            if (id && (locks.lockedByOthers(name) || !lockedByThisProcess({*id}).empty())) {
                return true;
            }
        }
        return false;
    };
    while (usedByOthers()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Rebuilds a damaged file from its records into a fresh file, whose keys are then built anew, and
// puts it in the damaged one's place, which is kept as "NAME.damaged". What cannot be read any more
// is stepped over, and kept only when the user agrees. The folder is taken for this session alone
// first, so that no program has the file open while it is replaced.
void Session::reportReadFailure(StoreFile file) {
    auto args = storeErrorArgs(pathOf(file).filename().string());
    if (args.errorCode == SQLITE_CORRUPT || args.errorCode == SQLITE_NOTADB) {
        noteDamageSeen(file);
    }
    m_store.errors().raise(shell::msg::RecordRetrievalError, args);
}

Session::Rebuilt Session::rebuild(StoreFile file, const std::filesystem::path& path,
                                  shell::MessageArgs& failure) {
    const auto& definition = storeFileDefinition(file);
    const std::string damaged = schemaOf(file);
    const auto directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const auto fresh = std::filesystem::path(path.string() + ".rebuild");
    const auto failed = [&](std::string text, int code) {
        failure.errorText = std::move(text);
        failure.errorCode = code;
        return false;
    };
    m_preparedReads.clear();
    unwatchLocks(file);
    execute(m_db, "DETACH DATABASE " + damaged);
    m_files.erase(file);
    if (m_sharing != nullptr) {
        m_sharing->release();
    }
    bool ok = false;
    bool declined = false;
    SalvageOutcome outcome;
    {
        FolderReplacement replacing(directory, std::chrono::milliseconds(LockWaitMilliseconds));
        if (!replacing.held()) {
            failed("another program is replacing the data files of the folder", SQLITE_BUSY);
        } else if (!waitUntilNobodyElseUses(path)) {
            failed("another program has the file open; close it and try again", SQLITE_BUSY);
        } else {
            std::error_code ignored;
            std::filesystem::remove(fresh, ignored);
            sqlite3* reading = nullptr;
            sqlite3_open_v2(":memory:", &reading,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
            execute(reading, "PRAGMA temp_store = MEMORY");
            const std::string key = definition.encrypted ? m_store.dataKey() : std::string();
            const auto format = definition.encrypted ? m_store.attachedFormatOf(path) : StoredFormat::Current;
            if (!attachStoreFile(reading, fileUri(path, AccessMode::ReadOnly), damaged, key, format)) {
                failed(errorMessage(reading), sqlite3_extended_errcode(reading) & 0xFF);
            } else if (!attachStoreFile(m_db, fileUri(fresh, AccessMode::ReadWrite), "rebuild", key)) {
                failed(errorMessage(m_db), sqlite3_extended_errcode(m_db) & 0xFF);
            } else {
                outcome = salvage({.reading = reading,
                                   .damaged = damaged,
                                   .writing = m_db,
                                   .fresh = "rebuild",
                                   .isDerived = &SearchIndex::ownsTable,
                                   .buildDerived = [](sqlite3* db, const std::string& schema) {
                                       return SearchIndex::createAndFill(db, schema);
                                   }});
                ok = outcome.ok || failed(outcome.error, SQLITE_CORRUPT);
            }
            sqlite3_close_v2(reading);
            execute(m_db, "DETACH DATABASE rebuild");
            const auto messageFile = path.filename().string();
            if (ok && outcome.steppedOver() && !reporter().saveWhatCanBeRead(messageFile)) {
                declined = true;
                ok = failed("the file is damaged, and what can still be read was not saved; \"qv check-store "
                            "--salvage\" or the desktop program saves it",
                            SQLITE_CORRUPT);
            }
            const auto kept = keptAsDamaged(path);
            std::string error;
            ok = ok &&
                 (replacing.carryOut({{path.filename().string(), kept.filename().string()},
                                      {path.filename().string() + "-wal", kept.filename().string() + "-wal"},
                                      {path.filename().string() + "-shm", ""},
                                      {fresh.filename().string(), path.filename().string()}},
                                     error) ||
                  failed(error, SQLITE_IOERR));
            if (!ok) {
                std::filesystem::remove(fresh, ignored);
            } else if (definition.encrypted) {
                m_store.noteCurrentFormat(path);
            }
            if (ok && outcome.steppedOver()) {
                reporter().salvaged(
                    messageFile,
                    {.saved = outcome.saved(), .lost = outcome.lost(), .keptAs = kept.filename().string()});
            }
        }
    }
    if (m_sharing != nullptr) {
        (void)m_sharing->takeAgain(std::chrono::milliseconds(LockWaitMilliseconds));
    }
    return ok ? Rebuilt::Done : declined ? Rebuilt::Declined : Rebuilt::Failed;
}

} // namespace qv::store
