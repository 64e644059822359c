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
// writer is its page cache (so the changes commit or roll back with the transaction's). The
// editor works on decoded pages held in an IndexPageCache: entries are changed in place, and a
// changed page is encoded again only when the cache is flushed. An editor given a cache of
// its own flushes it after every change; the writer shares one cache among the editors of a
// transaction and flushes it before the pages are written.

#include "platform/jet/IndexReader.h"
#include "platform/jet/writer/PageFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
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

// Decoded index pages, of any index of one file, with the ones changed since the last flush.
class IndexPageCache {
public:
    // The page, decoded from store when it is not held yet. The reference stays valid until the
    // page is forgotten or the cache cleared.
    IndexPage& page(IndexPageStore& store, std::uint32_t number);
    // A new page, empty, held as changed.
    IndexPage& fresh(std::uint32_t number);
    // Its entries or header changed (the sum of its key sizes is counted again when asked).
    void changed(std::uint32_t number);
    // The sum of the sizes of its entries' keys, kept across a change the editor accounts for.
    std::size_t keyBytes(std::uint32_t number);
    void setKeyBytes(std::uint32_t number, std::size_t bytes);
    // A released page: dropped, whatever its changes.
    void forget(std::uint32_t number);
    bool holdsChangeOf(std::uint32_t number) const;
    bool holds(std::uint32_t number) const { return pages_.count(number) != 0; }
    // Encodes the changed pages (one, or all) and hands them to write.
    void flushPage(std::uint32_t number, const std::function<void(std::uint32_t, const Page&)>& write);
    void flush(const std::function<void(std::uint32_t, const Page&)>& write);
    void clear()
    {
        pages_.clear();
        tailsTaken_.clear();
    }
    // Roots of the indexes whose tail leaves were taken into their tree since the cache was
    // cleared (no leaf of theirs lies outside the tree now).
    bool tailsTaken(std::uint32_t root) const { return tailsTaken_.count(root) != 0; }
    void setTailsTaken(std::uint32_t root) { tailsTaken_.insert(root); }
    const std::set<std::uint32_t>& takenTails() const { return tailsTaken_; }
    void restoreTakenTails(std::set<std::uint32_t> roots) { tailsTaken_ = std::move(roots); }
    std::size_t size() const { return pages_.size(); }

private:
    struct Held {
        IndexPage page;
        bool changed = false;
        bool keyBytesKnown = false;
        std::size_t keyBytes = 0;
    };
    std::unordered_map<std::uint32_t, Held> pages_;
    std::set<std::uint32_t> tailsTaken_;
    std::string name_ = "the index";
};

class IndexEditor {
public:
    // An editor with a cache of its own, writing every change to store at once.
    IndexEditor(IndexPageStore& store, std::uint32_t root, std::uint32_t tdefPage);
    // An editor on a shared cache; whoever owns it flushes it.
    IndexEditor(IndexPageStore& store, IndexPageCache& cache, std::uint32_t root, std::uint32_t tdefPage);

    // Adds an entry; PlatformError, with nothing changed, when the very same entry (key and row)
    // is there already or its key is too long for an index page.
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
    IndexPage& load(std::uint32_t number);
    void changed(IndexPage& page);
    IndexPage& allocate();
    void release(std::uint32_t number);
    void writeThrough();
    std::vector<Step> pathTo(const IndexEntry& entry);
    void settle(std::vector<Step>& path, std::size_t level, bool lastChanged);
    void settleRemoval(std::vector<Step>& path, std::size_t level, bool lastChanged);
    void split(std::vector<Step>& path, std::size_t level, bool appended);
    void splitRoot(bool appended);
    void setPrevious(std::uint32_t page, std::uint32_t previous);
    void setNext(std::uint32_t page, std::uint32_t next);
    void updateRootTail();
    void adoptTails();

    IndexPageStore& store_;
    std::unique_ptr<IndexPageCache> ownCache_;
    IndexPageCache& cache_;
    std::uint32_t root_;
    std::uint32_t tdefPage_;
    bool leavesChanged_ = false;     // a leaf came or went: the root's tail is checked
};

} // namespace tamsel::jet::writer
