/*
 * Brings one table of an attached file to the layout its definition declares, and tells the
 * reporter when that fails. prepareTable looks the table up in the schema: a missing one goes to
 * createTable, an existing one has its version read from qv_meta and, when that is lower, goes to
 * migrateTable. Those two only answer whether they succeeded; the messages come from prepareTable.
 * Both write the version in the same transaction as the layout change it stands for, so the number
 * and the layout cannot drift apart.
 */
#include "store/Session.h"

#include "store/StoreFileAccess.h"
#include "store/Table.h"

// Tables are created, and older layouts brought up to date, as their files are attached.
namespace qv::store {
namespace {

constexpr int LayoutDiffers = 47;

} // namespace

bool Session::prepareTable(const TableDefinition& table, FileState fileState) {
    const std::string schema = schemaOf(table.file);
    const auto messageArgs = [&](std::string text, int code) {
        shell::MessageArgs args;
        args.file = table.messageName;
        args.errorText = std::move(text);
        args.errorCode = code;
        return args;
    };
    // A count yields a row even when nothing matches, so any other result here is an error and not
    // a missing table.
    Statement exists(m_db,
                     "SELECT count(*) FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bind(1, table.sqlName);
    if (exists.step() != SQLITE_ROW) {
        reporter().openFailed(storeErrorArgs(table.messageName));
        return false;
    }
    const bool tableExists = exists.integer(0) > 0;
    exists.reset(); // a statement left on its row keeps a read snapshot that a later write could not use
    const bool writable = fileState == FileState::Open;
    if (!tableExists) {
        // A refusal ends here without a further message; creationFailed is for a creation that was
        // allowed and did not succeed.
        if (!reporter().mayCreate(table.messageName)) {
            return false;
        }
        if (!writable || !createTable(table, schema)) {
            auto args = storeErrorArgs(table.messageName);
            if (!writable) {
                args = messageArgs("the file is read-only", SQLITE_READONLY);
            }
            reporter().creationFailed(args);
            return false;
        }
        return true;
    }
    // Starting from the declared version means that a table without a row in qv_meta, or a file
    // without qv_meta at all, is taken as current and not migrated.
    int version = table.version;
    {
        // The inner block finalizes this statement before migrateTable begins to write.
        Statement meta(m_db, "SELECT Version FROM " + schema + ".qv_meta WHERE TableName = ?1");
        meta.bind(1, table.sqlName);
        if (meta.valid() && meta.step() == SQLITE_ROW) {
            version = static_cast<int>(meta.integer(0));
        }
    }
    // Migrations only lead upwards, so a stored version 5 against a declared 4 is refused and the
    // file stays as it is.
    if (version > table.version) {
        reporter().layoutDiffers(
            messageArgs("the stored layout differs from the declared one", LayoutDiffers));
        return false;
    }
    if (version < table.version && (!writable || !migrateTable(table, schema, version))) {
        reporter().layoutDiffers(
            messageArgs("the file could not be brought to the current layout", LayoutDiffers));
        return false;
    }
    return true;
}

// After the first failure `ok` skips the remaining statements, and the method returns without
// committing.
bool Session::createTable(const TableDefinition& table, const std::string& schema) {
    Transaction transaction(*this);
    if (!transaction.active()) {
        return false;
    }
    // Another program may have created the table meanwhile; creating it is then a no-op.
    bool ok =
        execute(m_db, "CREATE TABLE IF NOT EXISTS " + schema +
                          ".qv_meta (TableName TEXT PRIMARY KEY, Version INTEGER NOT NULL)") == SQLITE_OK;
    ok = ok && execute(m_db, createTableSql(table, schema)) == SQLITE_OK;
    for (const auto& sql : createIndexSql(table, schema)) {
        ok = ok && execute(m_db, sql) == SQLITE_OK;
    }
    for (const auto& sql : table.companionTables) {
        ok = ok && execute(m_db, replaceAll(sql, "{S}", schema)) == SQLITE_OK;
    }
    // OR IGNORE keeps a row that is already there, and the step still ends with SQLITE_DONE.
    Statement meta(m_db, "INSERT OR IGNORE INTO " + schema + ".qv_meta (TableName, Version) VALUES (?1, ?2)");
    meta.bind(1, table.sqlName);
    meta.bind(2, static_cast<std::int64_t>(table.version));
    ok = ok && meta.step() == SQLITE_DONE;
    return ok && transaction.commit();
}

// Each step runs in a transaction of its own, so an interrupted upgrade resumes where it stopped.
bool Session::migrateTable(const TableDefinition& table, const std::string& schema, int fromVersion) {
    // From version 2 to a declared 4 this runs the steps registered for 2 and 3, storing 3 and
    // then 4. A failure at the second leaves the table at 3.
    for (int version = fromVersion; version < table.version; ++version) {
        const Migration* step = nullptr;
        for (const auto& migration : table.migrations) {
            if (migration.fromVersion == version) {
                step = &migration;
            }
        }
        Transaction transaction(*this);
        bool ok = transaction.active();
        // A version without a registered migration has no statements to run; only its number is
        // raised.
        if (step != nullptr) {
            for (const auto& statement : step->statements) {
                // {T} becomes the table's name qualified with the schema, {S} the schema alone and
                // {N} the bare table name.
                std::string sql = replaceAll(statement, "{T}", qualifiedName(table, schema));
                sql = replaceAll(sql, "{S}", schema);
                ok = ok && execute(m_db, replaceAll(sql, "{N}", table.sqlName)) == SQLITE_OK;
            }
        }
        Statement meta(m_db, "UPDATE " + schema + ".qv_meta SET Version = ?1 WHERE TableName = ?2");
        meta.bind(1, static_cast<std::int64_t>(version + 1));
        meta.bind(2, table.sqlName);
        ok = ok && meta.step() == SQLITE_DONE;
        if (!ok || !transaction.commit()) {
            return false;
        }
    }
    return true;
}

// A write of Locations checks its category against Categories, also inside the transaction, where

} // namespace qv::store
