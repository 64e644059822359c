#pragma once
// The writer's side of an index's page store (used by its index maintenance and relationships).

#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/IndexEditor.h"

namespace tamsel::jet::writer {

// Index pages through the writer's page cache, so that they commit and roll back with the rows;
// the pages an index takes and gives up are kept in its usage map, and pages given up are
// used again.
class DatabaseWriter::IndexStore : public IndexPageStore {
public:
    IndexStore(DatabaseWriter& writer, IndexState& index) : writer_(writer), index_(index) {}
    const Page& read(std::uint32_t number) override { return writer_.readPage(number); }
    void write(std::uint32_t number, const Page& page) override { writer_.changePage(number, kDataPage) = page; }
    std::uint32_t allocate() override { return writer_.allocateIndexPage(index_); }
    void release(std::uint32_t number) override { writer_.releaseIndexPage(index_, number); }

private:
    DatabaseWriter& writer_;
    IndexState& index_;
};

} // namespace tamsel::jet::writer
