// DatabaseWriter: relationships that enforce referential integrity. A row that refers to another
// table needs the row it refers to; a row referred to keeps its key and stays, unless the
// relationship cascades, in which case the rows referring to it follow in the same transaction.
//
// Each such relationship is a pair of foreign-key logical indexes, one in each table: the
// referenced side's names the referencing table and its index, and the other way round.
#include "platform/jet/writer/DatabaseWriter.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/RowReader.h"
#include "platform/jet/writer/IndexBuilder.h"
#include "platform/jet/writer/IndexEditor.h"
#include "platform/jet/writer/IndexStore.h"

namespace tamsel::jet::writer {

namespace {

namespace ix = format::index;

// A cascade that runs into itself (a cycle of relationships) stops here.
constexpr int kMaxCascadeDepth = 32;
// Counts the cascade() calls now nested on this thread; being thread-local, it is not raised by
// cascades running on other threads. The limit is tested before the increment, so 32 levels can be
// open at once, and a further call that has rows to change throws.
thread_local int cascadeDepth = 0;

} // namespace

// Rebuilds the list from the table's foreign-key logical indexes. Clearing first means a repeated
// call adds no duplicates. table.indexes must already be filled, because relationship.index is a
// position in it.
void DatabaseWriter::loadRelationships(TableState& table)
{
    table.relationships.clear();
    for (const IndexDefinition& logical : table.definition.indexes) {
        if (!logical.isForeignKey())
            continue;
        Relationship relationship;
        relationship.name = logical.name;
        // True when the other table's rows refer to this one. The flag splits the work:
        // refuseOrphans skips such relationships, and dependentRows handles only these.
        relationship.referenced = logical.relatedSide == ix::kTypePrimaryKey;
        relationship.otherTable = logical.relatedTablePage;
        relationship.otherLogical = logical.relatedIndex;
        relationship.cascadeUpdates = logical.cascadeUpdates;
        relationship.cascadeDeletes = logical.cascadeDeletes;
        // Sticky across tables: one cascading relationship turns the member on, and loading a
        // table without any does not turn it off again.
        cascades_ = cascades_ || relationship.cascadeUpdates || relationship.cascadeDeletes;
        // The logical index names its real index by slot, which need not equal the position in
        // table.indexes. With slots 0 and 3 loaded, a realIndex of 3 gives position 1.
        for (std::size_t i = 0; i < table.indexes.size(); ++i)
            if (table.indexes[i].slot == logical.realIndex)
                relationship.index = i;
        table.relationships.push_back(std::move(relationship));
    }
}

// Finds the far end in two steps: the related number picks a logical index of the other table, and
// that one's realIndex picks the index state by slot. It throws when either step fails, so callers
// can use both returned pointers without a test. They point into the state held by tables_ and
// should not outlive it.
DatabaseWriter::OtherSide DatabaseWriter::otherSide(const TableState& table, const Relationship& relationship)
{
    const auto found = tables_.find(relationship.otherTable);
    if (found != tables_.end()) {
        TableState& other = *found->second;
        for (const IndexDefinition& logical : other.definition.indexes)
            if (std::int32_t(logical.number) == relationship.otherLogical)
                for (IndexState& index : other.indexes)
                    if (index.slot == logical.realIndex)
                        return OtherSide{&other, &index};
        // Reached when the table is loaded but the index was not found. A recorded writeProblem
        // tells the user more than the general message below, so it is reported first.
        if (!other.writeProblem.empty())
            throw PlatformError("The table '" + table.definition.name + "' cannot be changed: its relationship '"
                                + relationshipName(table, relationship) + "' with table '" + other.definition.name
                                + "' cannot be checked, since " + other.writeProblem + ".");
    }
    throw PlatformError("The relationship '" + relationship.name + "' of table '" + table.definition.name + "' in '"
                        + file_.path() + "' names a table or index the file does not have.");
}

// Falls back to the relationship's own name instead of throwing, and does not go through
// otherSide, which calls it while building an error of its own.
std::string DatabaseWriter::relationshipName(const TableState& table, const Relationship& relationship)
{
    if (!relationship.referenced)
        return relationship.name;
    // The referenced side's index has a generated name; the relationship is named on the other.
    const auto found = tables_.find(relationship.otherTable);
    if (found != tables_.end())
        for (const IndexDefinition& logical : found->second->definition.indexes)
            if (std::int32_t(logical.number) == relationship.otherLogical)
                return logical.name;
    (void)table;
    return relationship.name;
}

// Turns a row of this table into the key to look for in the other table's index. Columns pair by
// their place in the two indexes, not by name, and the key is built with the other table's
// definition because it is compared with entries there. The values must be a whole row in
// definition order.
std::optional<Bytes> DatabaseWriter::keyOnOtherSide(const TableState& table, const Relationship& relationship,
                                                    const OtherSide& other, const std::vector<Value>& values)
{
    const IndexDefinition& mine = table.indexes.at(relationship.index).index;
    const IndexDefinition& theirs = other.index->index;
    if (mine.columns.size() != theirs.columns.size())
        throw PlatformError("The relationship '" + relationshipName(table, relationship) + "' of table '"
                            + table.definition.name + "' pairs indexes of different sizes.");
    std::vector<Value> placed(other.table->definition.columns.size());
    for (std::size_t k = 0; k < mine.columns.size(); ++k) {
        const Value& value = values.at(std::size_t(indexColumnPosition(table.definition, mine.columns[k])));
        // One null is enough: a two-column key of (5, null) gives no key, so refuseOrphans accepts
        // the row and dependentRows finds nothing referring to it.
        if (isNull(value))
            return std::nullopt;
        placed.at(std::size_t(indexColumnPosition(other.table->definition, theirs.columns[k]))) = value;
    }
    return buildIndexKey(other.table->definition, theirs, placed);
}

// Checks a new row when oldValues is null, otherwise an update. It throws at the first missing
// referenced row, and its message says nothing was written, so it has to run before the write.
void DatabaseWriter::refuseOrphans(TableState& table, const std::vector<Value>* oldValues,
                                   const std::vector<Value>& newValues)
{
    for (const Relationship& relationship : table.relationships) {
        if (relationship.referenced)
            continue;
        const IndexDefinition& mine = table.indexes.at(relationship.index).index;
        // An update looks up only relationships whose columns change. A row that keeps its
        // reference to 7 while another column changes costs no lookup, and can be edited even if
        // row 7 is missing.
        if (oldValues) {
            bool changed = false;
            for (const IndexColumn& column : mine.columns) {
                const auto position = std::size_t(indexColumnPosition(table.definition, column));
                changed = changed || !((*oldValues)[position] == newValues[position]);
            }
            if (!changed)
                continue;
        }
        const OtherSide other = otherSide(table, relationship);
        const std::optional<Bytes> key = keyOnOtherSide(table, relationship, other, newValues);
        if (!key)
            continue;   // a null refers to nothing
        IndexStore store(*this, *other.index);
        IndexEditor editor(store, *indexPages_, other.index->index.firstPage, other.table->definition.tdefPage);
        if (editor.findKey(*key))
            continue;
        std::vector<Value> shown;
        for (const IndexColumn& column : mine.columns)
            shown.push_back(newValues[std::size_t(indexColumnPosition(table.definition, column))]);
        throw PlatformError("The relationship '" + relationship.name + "' needs a row of table '"
                            + other.table->definition.name + "' with the value " + describeKeyValues(shown)
                            + "; the row of table '" + table.definition.name + "' was not written.");
    }
}

// Collects the rows that refer to the old key, for an update or, when newValues is null, a delete.
// It changes nothing itself: a relationship that does not cascade throws here, before cascade()
// has touched the rows of the others.
std::vector<DatabaseWriter::Cascade> DatabaseWriter::dependentRows(TableState& table, const std::vector<Value>& oldValues,
                                                                   const std::vector<Value>* newValues)
{
    std::vector<Cascade> cascades;
    for (std::size_t r = 0; r < table.relationships.size(); ++r) {
        const Relationship& relationship = table.relationships[r];
        if (!relationship.referenced)
            continue;
        const IndexDefinition& mine = table.indexes.at(relationship.index).index;
        if (newValues) {
            bool changed = false;
            for (const IndexColumn& column : mine.columns) {
                const auto position = std::size_t(indexColumnPosition(table.definition, column));
                changed = changed || !(oldValues[position] == (*newValues)[position]);
            }
            if (!changed)
                continue;
        }
        // The search uses the old values, since the referring rows still hold the old key.
        const OtherSide other = otherSide(table, relationship);
        const std::optional<Bytes> key = keyOnOtherSide(table, relationship, other, oldValues);
        if (!key)
            continue;
        IndexStore store(*this, *other.index);
        IndexEditor editor(store, *indexPages_, other.index->index.firstPage, other.table->definition.tdefPage);
        std::vector<RowAddress> rows = editor.findAll(*key);
        if (rows.empty())
            continue;
        // This local hides the member of the same name and concerns one relationship and one
        // operation. With only cascadeDeletes set, deleting key 7 takes its 3 referring rows
        // along, while changing 7 to 9 throws and reports 3 rows.
        const bool cascades_ = newValues ? relationship.cascadeUpdates : relationship.cascadeDeletes;
        if (!cascades_)
            throw PlatformError("The row of table '" + table.definition.name + "' cannot be "
                                + (newValues ? "given another key" : "deleted") + ": "
                                + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows") + " of table '"
                                + other.table->definition.name + "' refer to it through the relationship '"
                                + relationshipName(table, relationship) + "'.");
        // Stores the relationship's position r, which cascade() looks up again, so
        // table.relationships must keep its order between the two calls.
        cascades.push_back(Cascade{other.table->definition.tdefPage, r, std::move(rows)});
    }
    return cascades;
}

// Reads the row in definition order, the layout that keyOnOtherSide and the update in cascade()
// index by column position.
std::vector<Value> DatabaseWriter::everyValue(const TableState& table, const PageReader& pages, RowAddress at)
{
    const jet::Page page = pages.page(at.page, format::PageType::Data, "a data page");
    RowBytes bytes;
    if (locateRow(pages, page, at.row, bytes) != RowState::Live)
        throw PlatformError("A row of table '" + table.definition.name + "' that a relationship refers to no longer exists.");
    std::vector<Value> values;
    for (const ColumnDefinition& column : table.definition.columns)
        values.push_back(readColumn(pages, table.definition, column, bytes));
    return values;
}

// Carries out what dependentRows collected, deleting the rows when newValues is null and otherwise
// giving them the new key.
void DatabaseWriter::cascade(TableState& table, const std::vector<Cascade>& cascades, const std::vector<Value>* newValues)
{
    // Comes before the depth test, so a chain that simply ends after 32 levels is not mistaken for
    // a circle.
    if (cascades.empty())
        return;
    if (cascadeDepth >= kMaxCascadeDepth)
        throw PlatformError("The relationships of table '" + table.definition.name + "' cascade in a circle.");
    ++cascadeDepth;
    try {
        for (const Cascade& step : cascades) {
            const Relationship& relationship = table.relationships.at(step.relationship);
            // A copy, so the name stays valid whatever deleteRow and updateRow do to the table's
            // state.
            const std::string childName = tables_.at(step.table)->definition.name;
            for (const RowAddress row : step.rows) {
                if (!newValues) {
                    deleteRow(childName, row);
                    continue;
                }
                // State, pages and values are fetched afresh for each row, so nothing read before
                // the previous updateRow is reused.
                TableState& child = *tables_.at(step.table);
                const auto pages = transactionPages();
                std::vector<Value> values = everyValue(child, *pages, row);
                // The referring columns take the referenced columns' new values.
                const OtherSide other = otherSide(table, relationship);
                const IndexDefinition& mine = table.indexes.at(relationship.index).index;
                // Only the referring columns are replaced. When the key goes from 7 to 9, a child
                // row (1, 7, 'x') becomes (1, 9, 'x').
                for (std::size_t k = 0; k < mine.columns.size(); ++k)
                    values.at(std::size_t(indexColumnPosition(child.definition, other.index->index.columns[k])))
                        = newValues->at(std::size_t(indexColumnPosition(table.definition, mine.columns[k])));
                updateRow(childName, row, values);
            }
        }
    } catch (...) {
        // Without this, each failed cascade would leave the thread's count raised, and later ones
        // would reach the limit too early.
        --cascadeDepth;
        throw;
    }
    --cascadeDepth;
}

} // namespace tamsel::jet::writer
