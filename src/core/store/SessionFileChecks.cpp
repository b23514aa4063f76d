#include "store/Session.h"

#include "store/SearchIndex.h"
#include "store/StoreFileAccess.h"

#include <system_error>
#include <utility>
#include <vector>

// The damage checks of an attached file and the rebuild of a damaged one from its records.
namespace qv::store {

bool Session::verifyAttached(StoreFile file, const std::filesystem::path& path) {
    const std::string schema = schemaOf(file);
    Statement probe(m_db, "SELECT count(*) FROM " + schema + ".sqlite_master");
    if (probe.step() != SQLITE_ROW) {
        return false;
    }
    if (!m_store.checkDue(path)) {
        return true;
    }
    if (!quickCheck(file)) {
        return false;
    }
    m_store.noteSound(path);
    return true;
}

bool Session::quickCheck(StoreFile file) {
    Statement check(m_db, "PRAGMA " + schemaOf(file) + ".quick_check");
    const bool sound = check.step() == SQLITE_ROW && check.textView(0) == "ok";
    check.reset();
    return sound;
}

void Session::noteDamageSeen(StoreFile file) {
    m_store.noteDamageSeen(pathOf(file));
}

bool Session::rebuild(StoreFile file, const std::filesystem::path& path, shell::MessageArgs& failure) {
    const auto& definition = storeFileDefinition(file);
    const std::string damaged = schemaOf(file);
    const auto fresh = std::filesystem::path(path.string() + ".rebuild");
    bool ok = true;
    const auto failed = [&] {
        if (ok) {
            failure = storeErrorArgs(failure.file);
        }
        return false;
    };
    const auto run = [&](const std::string& sql) {
        return ok && (execute(m_db, sql) == SQLITE_OK || failed());
    };
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    if (!attachStoreFile(m_db, fileUri(fresh, AccessMode::ReadWrite), "rebuild",
                         definition.encrypted ? m_store.dataKey() : std::string())) {
        return failed();
    }
    ok = run("BEGIN");
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<std::string> indexes;
    {
        Statement schema(m_db, "SELECT type, name, sql FROM " + damaged +
                                   ".sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'");
        int rc = SQLITE_ROW;
        while (ok && (rc = schema.step()) == SQLITE_ROW) {
            if (schema.textView(0) == "table") {
                tables.emplace_back(schema.text(1), schema.text(2));
            } else if (schema.textView(0) == "index") {
                indexes.push_back(schema.text(2));
            }
        }
        ok = ok && (rc == SQLITE_DONE || failed());
    }
    bool searchIndex = false;
    for (const auto& [name, sql] : tables) {
        if (SearchIndex::ownsTable(name)) {
            searchIndex = true; // made anew from the copied records below
            continue;
        }
        ok = run(replaceAll(sql, "CREATE TABLE " + name, "CREATE TABLE rebuild." + name));
        ok = run("INSERT INTO rebuild." + name + " SELECT * FROM " + damaged + "." + name + " NOT INDEXED");
    }
    for (const auto& sql : indexes) {
        std::string qualified = replaceAll(sql, "CREATE UNIQUE INDEX ", "CREATE UNIQUE INDEX rebuild.");
        if (qualified == sql) {
            qualified = replaceAll(sql, "CREATE INDEX ", "CREATE INDEX rebuild.");
        }
        ok = run(qualified);
    }
    if (ok && searchIndex && !SearchIndex::createAndFill(m_db, "rebuild")) {
        ok = failed();
    }
    ok = ok ? run("COMMIT") : (execute(m_db, "ROLLBACK"), false);
    m_preparedReads.clear();
    execute(m_db, "DETACH DATABASE rebuild");
    execute(m_db, "DETACH DATABASE " + damaged);
    m_files.erase(file);
    if (!ok) {
        std::filesystem::remove(fresh, ignored);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
    std::filesystem::rename(fresh, path, ignored);
    if (!ignored && definition.encrypted) {
        m_store.noteCurrentFormat(path);
    }
    if (ignored) {
        failure.errorText = ignored.message();
        failure.errorCode = ignored.value();
    }
    return !ignored;
}

} // namespace qv::store
