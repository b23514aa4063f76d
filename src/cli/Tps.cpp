#include "cli/SecretInput.h"
#include "cli/StructuredOutput.h"
#include "cli/Subcommands.h"
#include "tps/CodePage.h"
#include "tps/TpsFile.h"

#include <cstdio>
#include <functional>

namespace qv::cli {
namespace {

constexpr const char* Usage =
    "tps FILE [--owner [PASSWORD] | --owner-stdin] [--table NAME] [--format json|csv]";

// Packs three bytes into 24 bits and writes them as four 6-bit digits. Missing bytes at the end
// count as zero and their digits become '=': the two bytes "Hi" give "SGk=", and empty input gives
// an empty string.
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes make (4 + 2) / 3 = 2 groups, so 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte comes first, as a negative char would otherwise spread its
        // sign bits over the whole group.
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        group |= i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0;
        group |= i + 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 2]) : 0;
        out.push_back(alphabet[(group >> 18) & 0x3F]);
        out.push_back(alphabet[(group >> 12) & 0x3F]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(group >> 6) & 0x3F] : '=');
        out.push_back(i + 2 < bytes.size() ? alphabet[group & 0x3F] : '=');
    }
    return out;
}

// Control characters shown as "\xNN", so that binary bytes in a text field stay visible.
std::string visible(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(ch));
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out;
}

// Writes a field's type in the style of a declaration. A decimal of 5 bytes with 2 places gets "(5
// bytes, 2 places)" after its type name, and an array of three elements ends in " DIM(3)". Types
// outside the cases show no size.
std::string declaration(const tps::FieldInfo& field) {
    std::string text = tps::typeName(field.typeCode);
    switch (field.type()) {
    case tps::FieldType::String:
    case tps::FieldType::CString:
    case tps::FieldType::PString:
    case tps::FieldType::Group:
        text += "(" + std::to_string(field.elementSize()) + ")";
        break;
    case tps::FieldType::Decimal:
        text += "(" + std::to_string(field.elementSize()) + " bytes, " + std::to_string(field.places) +
                " places)";
        break;
    default:
        break;
    }
    if (field.elements > 1) {
        text += " DIM(" + std::to_string(field.elements) + ")";
    }
    return text;
}

std::string memoDeclaration(const tps::MemoInfo& memo) {
    return memo.isBlob() ? std::string("BLOB") : "MEMO(" + std::to_string(memo.length) + ")";
}

// The first word is always present, so the list is never empty and each later attribute can bring
// its own comma, as in "unique, primary".
std::string keyAttributes(const tps::KeyInfo& key) {
    std::string text = key.duplicates() ? "duplicates" : "unique";
    text += key.primary() ? ", primary" : "";
    text += key.ignoresCase() ? ", case-insensitive" : "";
    text += key.excludesEmpty() ? ", excludes empty" : "";
    return text;
}

std::string componentName(const tps::TableInfo& table, const tps::KeyComponent& component) {
    return table.fields[component.field].name + (component.descending() ? " descending" : "");
}

// Calls `column` for every value a record shows, arrays and groups taken apart: "SMP:Numbers[2]".
using ColumnVisitor = std::function<void(const std::string& name, const tps::Value* value)>;

// Walks one field down to its single values. The suffix collects the indexes of the enclosing
// groups and follows the innermost name: for element 2 of a group array and element 3 of its
// member array B, the column is named "B[2][3]". A null value still visits every name, passing
// null on at each level, which is how the CSV header is made.
void visitField(const tps::TableInfo& table, int index, const tps::Value* value, const std::string& suffix,
                const ColumnVisitor& column) {
    const auto& field = table.fields[static_cast<std::size_t>(index)];
    const auto visitOne = [&](const tps::Value* one, const std::string& at) {
        if (field.type() != tps::FieldType::Group) {
            column(field.name + at, one);
            return;
        }
        // A group's items stand in the same order as its member list, so m indexes both.
        for (std::size_t m = 0; m < field.members.size(); ++m) {
            visitField(table, field.members[m], one ? &one->items[m] : nullptr, at, column);
        }
    };
    if (field.elements == 1) {
        visitOne(value, suffix);
        return;
    }
    // The count comes from the field definition and not from the value, because the header pass
    // has no value, and header and rows must give the same columns. Names count from 1, items from
    // 0.
    for (std::size_t k = 0; k < field.elements; ++k) {
        visitOne(value ? &value->items[k] : nullptr, suffix + "[" + std::to_string(k + 1) + "]");
    }
}

void visitRecord(const tps::TableInfo& table, const tps::Record* record, const ColumnVisitor& column) {
    const auto topLevel = table.topLevelFields();
    // A record's fields run parallel to the top-level list only; members are reached through their
    // group's items.
    for (std::size_t i = 0; i < topLevel.size(); ++i) {
        visitField(table, topLevel[i], record ? &record->fields[i] : nullptr, {}, column);
    }
}

// A BLOB can hold any bytes, so it is written as base64; a memo is text and is decoded.
std::string memoText(const tps::MemoInfo& memo, const std::string& stored) {
    return memo.isBlob() ? base64(stored) : tps::decodeText(stored);
}

void writeValue(JsonWriter& json, const tps::Value& value) {
    using Kind = tps::Value::Kind;
    switch (value.kind) {
    case Kind::Null:
        json.null();
        return;
    case Kind::Integer:
    case Kind::Real:
        json.numberText(tps::displayText(value));
        return;
    case Kind::Array:
    case Kind::Group:
        json.beginArray();
        for (const auto& item : value.items) {
            writeValue(json, item);
        }
        json.endArray();
        return;
    default:
        json.string(tps::displayText(value));
    }
}

// A group as an object of its members; arrays as arrays.
void writeField(JsonWriter& json, const tps::TableInfo& table, int index, const tps::Value& value) {
    const auto& field = table.fields[static_cast<std::size_t>(index)];
    if (field.type() != tps::FieldType::Group) {
        writeValue(json, value);
        return;
    }
    const auto object = [&](const tps::Value& group) {
        json.beginObject();
        for (std::size_t m = 0; m < field.members.size(); ++m) {
            const int member = field.members[m];
            json.key(table.fields[static_cast<std::size_t>(member)].name);
            writeField(json, table, member, group.items[m]);
        }
        json.endObject();
    };
    if (field.elements == 1) {
        object(value);
        return;
    }
    json.beginArray();
    for (const auto& element : value.items) {
        object(element);
    }
    json.endArray();
}

void writeFieldInfo(JsonWriter& json, const tps::TableInfo& table, const tps::FieldInfo& field) {
    json.beginObject();
    json.key("name").string(field.name).key("type").string(tps::typeName(field.typeCode));
    json.key("offset").number(field.offset).key("size").number(field.elementSize());
    json.key("elements").number(field.elements);
    if (field.type() == tps::FieldType::Decimal) {
        json.key("places").number(field.places);
    }
    if (!field.picture.empty()) {
        json.key("picture").string(field.picture);
    }
    if (field.parent >= 0) {
        json.key("group").string(table.fields[static_cast<std::size_t>(field.parent)].name);
    }
    json.endObject();
}

// Holds references only, so the context and the file must outlive it. The public methods return
// false after a read error that eachRecord has already reported, and the caller just turns that
// into an exit status.
class TpsPrinter final {
public:
    TpsPrinter(CliContext& context, const tps::TpsFile& file)
        : m_out(context.out)
        , m_err(context.err)
        , m_file(file) {}

    bool text(const std::vector<const tps::TableInfo*>& tables);
    bool json(const std::vector<const tps::TableInfo*>& tables);
    bool csv(const tps::TableInfo& table);

private:
    bool eachRecord(const tps::TableInfo& table, const std::function<void(const tps::Record&)>& step);
    void describe(const tps::TableInfo& table);

    std::ostream& m_out;
    std::ostream& m_err;
    const tps::TpsFile& m_file;
};

bool TpsPrinter::eachRecord(const tps::TableInfo& table,
                            const std::function<void(const tps::Record&)>& step) {
    auto reader = m_file.records(table);
    // One record object is reused for every step, so a callback must not keep references into it
    // after it returns.
    tps::Record record;
    while (reader.next(record)) {
        step(record);
    }
    // The loop ends in the same way at the last record and at a failure; only the reader's error
    // tells them apart.
    if (reader.error()) {
        // Pushes out the records printed so far, so that on a shared terminal the message comes
        // after them.
        m_out.flush();
        m_err << "qv tps: " << reader.error()->text << '\n';
        return false;
    }
    return true;
}

void TpsPrinter::describe(const tps::TableInfo& table) {
    m_out << "Table " << table.name << " (number " << table.number << "): " << table.recordCount
          << " records of " << table.recordLength << " bytes\n  Fields:\n";
    for (const auto& field : table.fields) {
        // Depth is the number of parents up to the top level: a field inside a group inside a
        // group has depth 2 and is indented by four more spaces.
        int depth = 0;
        for (int parent = field.parent; parent >= 0;
             parent = table.fields[static_cast<std::size_t>(parent)].parent) {
            ++depth;
        }
        m_out << "    " << std::string(2 * static_cast<std::size_t>(depth), ' ') << field.name << "  "
              << declaration(field) << " at " << field.offset << '\n';
    }
    if (!table.memos.empty()) {
        m_out << "  Memos:\n";
        for (const auto& memo : table.memos) {
            m_out << "    " << memo.name << "  " << memoDeclaration(memo) << '\n';
        }
    }
    if (!table.keys.empty()) {
        m_out << "  Keys:\n";
        for (const auto& key : table.keys) {
            m_out << "    " << key.name << "  on";
            for (const auto& component : key.components) {
                m_out << ' ' << componentName(table, component);
            }
            m_out << "  (" << keyAttributes(key) << ")\n";
        }
    }
}

// The first line counts all tables of the file, even when just one was chosen for printing.
bool TpsPrinter::text(const std::vector<const tps::TableInfo*>& tables) {
    m_out << m_file.name() << ": " << m_file.tables().size() << " table(s)"
          << (m_file.encrypted() ? ", encrypted" : "") << '\n';
    for (const auto* table : tables) {
        describe(*table);
        const bool read = eachRecord(*table, [&](const tps::Record& record) {
            m_out << "  Record " << record.number << ":\n";
            visitRecord(*table, &record, [&](const std::string& name, const tps::Value* value) {
                // The value can be dereferenced because a record is passed to the visitor; only
                // the header pass of the CSV gives null.
                m_out << "    " << name << " = " << visible(tps::displayText(*value)) << '\n';
            });
            for (std::size_t i = 0; i < table->memos.size(); ++i) {
                const auto& memo = table->memos[i];
                // Text output shows just the size of a BLOB; the JSON and CSV outputs carry its
                // content.
                m_out << "    " << memo.name << " = "
                      << (memo.isBlob() ? "<" + std::to_string(record.memos[i].size()) + " bytes>"
                                        : visible(tps::decodeText(record.memos[i])))
                      << '\n';
            }
        });
        if (!read) {
            return false;
        }
    }
    return true;
}

bool TpsPrinter::json(const std::vector<const tps::TableInfo*>& tables) {
    JsonWriter json(m_out);
    json.beginObject().key("file").string(m_file.name()).key("encrypted").boolean(m_file.encrypted());
    json.key("tables").beginArray();
    for (const auto* table : tables) {
        json.beginObject().key("name").string(table->name).key("number").number(table->number);
        json.key("recordLength").number(table->recordLength).key("recordCount").number(table->recordCount);
        json.key("fields").beginArray();
        for (const auto& field : table->fields) {
            writeFieldInfo(json, *table, field);
        }
        json.endArray().key("memos").beginArray();
        for (const auto& memo : table->memos) {
            json.beginObject().key("name").string(memo.name).key("type").string(memo.isBlob() ? "BLOB"
                                                                                              : "MEMO");
            json.key("length").number(memo.length).endObject();
        }
        json.endArray().key("keys").beginArray();
        for (const auto& key : table->keys) {
            json.beginObject().key("name").string(key.name).key("attributes").string(keyAttributes(key));
            json.key("components").beginArray();
            for (const auto& component : key.components) {
                json.string(componentName(*table, component));
            }
            json.endArray().endObject();
        }
        json.endArray().key("records").beginArray();
        const auto topLevel = table->topLevelFields();
        const bool read = eachRecord(*table, [&](const tps::Record& record) {
            json.beginObject().key("record").number(record.number);
            for (std::size_t i = 0; i < topLevel.size(); ++i) {
                json.key(table->fields[static_cast<std::size_t>(topLevel[i])].name);
                writeField(json, *table, topLevel[i], record.fields[i]);
            }
            for (std::size_t i = 0; i < table->memos.size(); ++i) {
                json.key(table->memos[i].name).string(memoText(table->memos[i], record.memos[i]));
            }
            json.endObject();
        });
        if (!read) {
            return false;
        }
        json.endArray().endObject();
    }
    json.endArray().endObject();
    m_out << '\n';
    return true;
}

bool TpsPrinter::csv(const tps::TableInfo& table) {
    DelimitedRowWriter row(m_out, DelimitedRowWriter::Format::Csv);
    row.field("record");
    visitRecord(table, nullptr, [&](const std::string& name, const tps::Value*) { row.field(name); });
    for (const auto& memo : table.memos) {
        row.field(memo.name);
    }
    row.endRow();
    return eachRecord(table, [&](const tps::Record& record) {
        row.field(std::to_string(record.number));
        visitRecord(table, &record, [&](const std::string&, const tps::Value* value) {
            row.field(tps::displayText(*value));
        });
        for (std::size_t i = 0; i < table.memos.size(); ++i) {
            row.field(memoText(table.memos[i], record.memos[i]));
        }
        row.endRow();
    });
}

} // namespace

int runTps(CliContext& context, const Arguments& arguments) {
    const std::string format = arguments.option("format", "text");
    if (arguments.positional().size() != 1 || (format != "text" && format != "json" && format != "csv")) {
        return usageError(context, Usage);
    }
    const auto owner =
        secretOption(arguments, "owner", "Owner password of " + arguments.positional()[0] + ": ", context.in);
    if (const auto failed = secretFailure(context.err, "tps", "owner password", owner)) {
        return *failed;
    }
    const auto opened = tps::TpsFile::open(arguments.positional()[0], owner.secret.value_or(""));
    if (!opened) {
        context.err << "qv tps: " << opened.error().text << '\n';
        return ExitFailure;
    }
    const auto& file = *opened.value();
    std::vector<const tps::TableInfo*> tables;
    if (const auto name = arguments.option("table")) {
        const auto* table = file.findTable(*name);
        if (table == nullptr) {
            context.err << "qv tps: " << file.name() << " holds no table named \"" << *name << "\"\n";
            return ExitFailure;
        }
        tables.push_back(table);
    } else {
        for (const auto& table : file.tables()) {
            tables.push_back(&table);
        }
    }
    TpsPrinter printer(context, file);
    if (format == "csv") {
        if (tables.size() != 1) {
            context.err << "qv tps: " << file.name() << " holds " << tables.size()
                        << " tables; name one with --table for CSV\n";
            return ExitFailure;
        }
        return printer.csv(*tables.front()) ? ExitSuccess : ExitFailure;
    }
    const bool printed = format == "json" ? printer.json(tables) : printer.text(tables);
    return printed ? ExitSuccess : ExitFailure;
}

} // namespace qv::cli
