#pragma once
// Keeps one index B-tree right as rows come and go: an entry is put into the leaf its key
// belongs to, a leaf that overflows is split (the new page chained after it and named in the
// node above, which may split in turn), a leaf that empties leaves its chain and its parent,
// and the node entry of a page always holds that page's last entry. The root keeps its page
// number (a root that splits moves its entries down into two new pages), so the table
// definition never changes; the root's tail field names the last leaf. Leaves Access chained
// after the tree ("tail" leaves no node names yet) are taken into the tree at the first edit.
//
// Pages are read, written, allocated and released through an IndexPageStore, which for the
// writer is its page cache (so the changes commit or roll back with the transaction's).

#include "platform/jet/IndexReader.h"
#include "platform/jet/writer/PageFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamsel::jet::writer {

class IndexPageStore {
public:
    virtual ~IndexPageStore() = default;
    virtual const Page& read(std::uint32_t number) = 0;
    virtual void write(std::uint32_t number, const Page& page) = 0;
    // A page for the index, its contents to be written next.
    virtual std::uint32_t allocate() = 0;
    // A page the index no longer uses.
    virtual void release(std::uint32_t number) = 0;
};

class IndexEditor {
public:
    IndexEditor(IndexPageStore& store, std::uint32_t root, std::uint32_t tdefPage);

    // Adds an entry; PlatformError when the very same entry (key and row) is there already.
    void insert(const IndexEntry& entry);
    // Removes an entry; false when it is not there.
    bool remove(const IndexEntry& entry);
    // The row of the first entry whose key is exactly key, if any (unique indexes).
    std::optional<RowAddress> findKey(const Bytes& key);
    // The rows of every entry whose key is exactly key.
    std::vector<RowAddress> findAll(const Bytes& key);
    // The entry of a row, found by walking every leaf: for rows whose key cannot be built.
    std::optional<IndexEntry> findRow(RowAddress row);

private:
    struct Step {
        std::uint32_t page = 0;
        std::size_t slot = 0;        // node pages: the entry followed down
        bool inTree = true;          // false: a tail leaf no node names
    };
    IndexPage load(std::uint32_t number);
    std::vector<Step> pathTo(const IndexEntry& entry);
    void store(std::vector<Step>& path, std::size_t level, std::vector<IndexEntry> entries);
    void removeAt(std::vector<Step>& path, std::size_t level, std::vector<IndexEntry> entries);
    void splitRoot(const IndexPage& root, std::vector<IndexEntry> entries);
    void writePage(const IndexPage& header, const std::vector<IndexEntry>& entries);
    void setPrevious(std::uint32_t page, std::uint32_t previous);
    void setNext(std::uint32_t page, std::uint32_t next);
    void updateRootTail();
    void adoptTails();

    IndexPageStore& store_;
    std::uint32_t root_;
    std::uint32_t tdefPage_;
    std::string name_ = "the index";
    bool tailsAdopted_ = false;
};

} // namespace tamsel::jet::writer
