/*
 * Inserts, removes and looks up entries in an index B-tree whose pages are held decoded in a
 * cache. An edit walks from the root to a leaf, noting the page and slot taken at each level, and
 * changes the leaf's entries. The settling steps then climb that path, splitting pages that
 * overflow, dropping pages that empty and correcting the node entries above. Afterwards the root's
 * tail field is brought up to date, and an editor with its own cache writes the changed pages out.
 * A changed page must be marked in the cache, since a flush skips unmarked ones.
 */
#include "platform/jet/writer/IndexEditor.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/writer/IndexBuilder.h"

#include <algorithm>

namespace tamsel::jet::writer {

namespace {

namespace ip = format::indexpage;

// Room for entries on a page; a key must leave room for the pointers of a node entry.
constexpr std::size_t kEntryRoom = format::kPageSize - ip::kFirstEntryOffset;
// Counted for a node entry on top of its key; a leaf entry counts 4 instead. insert tests keys
// against this larger figure, so that a key accepted for a leaf also fits on a node page once a
// split names it there.
constexpr std::size_t kNodePointers = 8;

// The order the lower_bound searches depend on: a page whose entries are not sorted by it would
// make them miss entries.
bool less(const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; }

// Counts equal leading bytes, up to the length of the shorter key: 01 02 03 and 01 02 07 09 give
// 2, and an empty key gives 0.
std::size_t commonPrefix(const Bytes& a, const Bytes& b)
{
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

std::size_t sumOfKeys(const std::vector<IndexEntry>& entries)
{
    std::size_t bytes = 0;
    for (const IndexEntry& entry : entries)
        bytes += entry.key.size();
    return bytes;
}

// Whether the entries, in order, whose keys take keyBytes, fit one page: in key order, the
// prefix all of them share is the one the first and the last share. (Pages are encoded with
// the prefix of every entry, so a page whose entries are out of order fails when it is
// written, not silently.)
bool fitsPage(const std::vector<IndexEntry>& entries, bool leaf, std::size_t keyBytes)
{
    if (entries.empty())
        return true;
    const std::size_t pointers = leaf ? 4 : kNodePointers;
    const std::size_t prefix = commonPrefix(entries.front().key, entries.back().key);
    // The shared prefix is paid for once and saved on the other entries. Three leaf entries with
    // keys of 10 bytes that share 6 take 30 + 4 * 3 - 6 * 2 = 30 bytes. A lone entry saves
    // nothing, as the factor is then 0.
    return keyBytes + pointers * entries.size() - prefix * (entries.size() - 1) <= kEntryRoom;
}

bool fitsPage(const std::vector<IndexEntry>& entries, bool leaf) { return fitsPage(entries, leaf, sumOfKeys(entries)); }

// Names page child by its last entry. pathTo relies on this: it goes down into the first child
// whose node entry is not below the entry sought.
IndexEntry parentEntryOf(const IndexEntry& last, std::uint32_t child)
{
    IndexEntry parent;
    parent.key = last.key;
    parent.row = last.row;
    parent.child = child;
    return parent;
}

// Splits entries that overflow a page into pages: two halves when they fit, else as many
// full pages as needed. An entry appended at the end of a level (keys coming in order, as an
// autonumber's do) goes onto a page of its own, so that the pages left behind stay full.
std::vector<std::vector<IndexEntry>> splitEntries(const std::vector<IndexEntry>& entries, bool leaf, bool appended)
{
    // With two entries or more, none of the parts made below is empty, which split and splitRoot
    // need when they take the last entry of a part.
    if (entries.size() < 2)
        throw PlatformError("An index entry is too long for an index page.");
    if (appended) {
        // Ten entries become nine and one. The nine are measured again because a node page may
        // have gained several entries at once, and taking off the last one need not make it fit;
        // the halves are tried then.
        std::vector<std::vector<IndexEntry>> pages{{entries.begin(), entries.end() - 1}, {entries.back()}};
        if (fitsPage(pages[0], leaf))
            return pages;
    }
    // Cut by number, not by bytes: five entries become two and three. With keys of uneven length a
    // half can still be too large, hence the test of both.
    const auto middle = entries.begin() + std::ptrdiff_t(entries.size() / 2);
    std::vector<std::vector<IndexEntry>> halves{{entries.begin(), middle}, {middle, entries.end()}};
    if (fitsPage(halves[0], leaf) && fitsPage(halves[1], leaf))
        return halves;
    std::vector<std::vector<IndexEntry>> pages(1);
    for (const IndexEntry& entry : entries) {
        pages.back().push_back(entry);
        // The entry is put on the page first and taken off again if that was too much, because it
        // can also shorten the prefix the page shares and so make the entries before it take more
        // room.
        if (!fitsPage(pages.back(), leaf)) {
            pages.back().pop_back();
            if (pages.back().empty())
                throw PlatformError("An index entry is too long for an index page.");
            pages.push_back({entry});
        }
    }
    return pages;
}

} // namespace

IndexPage& IndexPageCache::page(IndexPageStore& store, std::uint32_t number)
{
    // Once decoded, the held copy stands for the page: the store is not asked again until the page
    // is forgotten or the cache cleared.
    const auto found = pages_.find(number);
    if (found != pages_.end())
        return found->second.page;
    const Page& bytes = store.read(number);
    IndexPage decoded = decodeIndexPage(jet::Page(bytes.data(), number, &name_));
    // An unordered_map leaves its elements in place when it grows, so references handed out
    // earlier survive this insertion. The editor counts on that, as it holds several pages at a
    // time.
    return pages_.emplace(number, Held{std::move(decoded), false}).first->second.page;
}

IndexPage& IndexPageCache::fresh(std::uint32_t number)
{
    Held& held = pages_[number];
    // A number still held from before loses its old contents and key count here. Marking the page
    // as changed at once gets it written even if changed() is not called for it, as when split
    // links its new pages.
    held = Held{};
    held.page.number = number;
    held.changed = true;
    return held.page;
}

void IndexPageCache::changed(std::uint32_t number)
{
    // The page must be held, or at() throws. The key count becomes unknown, so a caller that knows
    // the new sum has to call setKeyBytes after this and not before.
    Held& held = pages_.at(number);
    held.changed = true;
    held.keyBytesKnown = false;
}

std::size_t IndexPageCache::keyBytes(std::uint32_t number)
{
    Held& held = pages_.at(number);
    // Summed once and then remembered, so that a run of inserts into one leaf does not add up its
    // keys again for each overflow test.
    if (!held.keyBytesKnown) {
        held.keyBytes = sumOfKeys(held.page.entries);
        held.keyBytesKnown = true;
    }
    return held.keyBytes;
}

void IndexPageCache::setKeyBytes(std::uint32_t number, std::size_t bytes)
{
    Held& held = pages_.at(number);
    held.keyBytes = bytes;
    held.keyBytesKnown = true;
}

void IndexPageCache::forget(std::uint32_t number) { pages_.erase(number); }

bool IndexPageCache::holdsChangeOf(std::uint32_t number) const
{
    const auto found = pages_.find(number);
    return found != pages_.end() && found->second.changed;
}

void IndexPageCache::flushPage(std::uint32_t number, const std::function<void(std::uint32_t, const Page&)>& write)
{
    const auto found = pages_.find(number);
    if (found == pages_.end() || !found->second.changed)
        return;
    const IndexPage& page = found->second.page;
    // Cleared first: writing may read the page back through a cache that asks this one.
    found->second.changed = false;
    write(number, encodeIndexPage(page.entries, page.leaf, page.level, page.owner, page.previous, page.next, page.tail));
}

void IndexPageCache::flush(const std::function<void(std::uint32_t, const Page&)>& write)
{
    // The numbers are gathered before anything is written, since write may reach back into this
    // cache, and a page added meanwhile could upset a loop over the map. Sorting replaces the
    // map's arbitrary order with ascending page numbers.
    std::vector<std::uint32_t> numbers;
    for (const auto& [number, held] : pages_)
        if (held.changed)
            numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    for (const std::uint32_t number : numbers)
        flushPage(number, write);
}

// ownCache_ is declared before cache_ in the class, so it exists by the time cache_ is bound to
// it. Swapping the two members would bind the reference through a pointer not yet set.
IndexEditor::IndexEditor(IndexPageStore& store, std::uint32_t root, std::uint32_t tdefPage)
    : store_(store), ownCache_(std::make_unique<IndexPageCache>()), cache_(*ownCache_), root_(root), tdefPage_(tdefPage)
{
}

// ownCache_ stays empty here, which tells writeThrough to leave the flushing to the cache's owner.
IndexEditor::IndexEditor(IndexPageStore& store, IndexPageCache& cache, std::uint32_t root, std::uint32_t tdefPage)
    : store_(store), cache_(cache), root_(root), tdefPage_(tdefPage)
{
}

IndexPage& IndexEditor::load(std::uint32_t number) { return cache_.page(store_, number); }

void IndexEditor::changed(IndexPage& page)
{
    page.owner = tdefPage_;
    cache_.changed(page.number);
}

IndexPage& IndexEditor::allocate()
{
    // Set for node pages too; that costs no more than one extra look by updateRootTail.
    leavesChanged_ = true;
    IndexPage& page = cache_.fresh(store_.allocate());
    page.owner = tdefPage_;
    return page;
}

void IndexEditor::release(std::uint32_t number)
{
    leavesChanged_ = true;
    // Dropped from the cache first, so that its pending changes cannot be flushed over whatever
    // takes the number next. References to the page end here.
    cache_.forget(number);
    store_.release(number);
}

void IndexEditor::writeThrough()
{
    if (ownCache_)
        ownCache_->flush([this](std::uint32_t number, const Page& page) { store_.write(number, page); });
}

// The steps run from the root, at index 0, to the leaf where entry is or would go; settle, split
// and settleRemoval climb by taking level - 1.
std::vector<IndexEditor::Step> IndexEditor::pathTo(const IndexEntry& entry)
{
    std::vector<Step> path;
    std::uint32_t number = root_;
    bool beyondAll = true;   // the entry sorts after every node entry on the way down
    for (std::size_t depth = 0;; ++depth) {
        if (depth > 64)
            throw PlatformError("The index's pages loop.");
        const IndexPage& page = load(number);
        if (page.leaf) {
            path.push_back(Step{number, 0, true});
            break;
        }
        if (page.entries.empty())
            throw PlatformError("An index node page (" + std::to_string(number) + ") has no entries.");
        // The first node entry not below entry names the child to follow. With node entries 10, 20
        // and 30, entry 15 takes slot 1, while 35 lies beyond them all and takes the last slot, 2.
        const auto at = std::lower_bound(page.entries.begin(), page.entries.end(), entry, less);
        const bool found = at != page.entries.end();
        const std::size_t slot = found ? std::size_t(at - page.entries.begin()) : page.entries.size() - 1;
        beyondAll = beyondAll && !found;
        path.push_back(Step{number, slot, true});
        number = page.entries[slot].child;
    }
    // Past the tree's last leaf, tail leaves may follow it in the chain.
    if (beyondAll && path.size() > 1) {
        // Moves on while the leaf ends below entry, but stops short of a leaf that starts above
        // it, so an entry falling between two leaves goes at the end of the earlier one. Leaves
        // reached this way are marked as outside the tree, which keeps settle and split from
        // touching a node entry that belongs to another leaf.
        for (std::size_t hops = 0; hops < 100000; ++hops) {
            const IndexPage& leaf = load(path.back().page);
            if (leaf.next == 0 || (!leaf.entries.empty() && compareEntries(leaf.entries.back(), entry) >= 0))
                break;
            const std::uint32_t nextNumber = leaf.next;
            const IndexPage& next = load(nextNumber);
            if (!next.entries.empty() && compareEntries(next.entries.front(), entry) > 0)
                break;
            path.back() = Step{nextNumber, 0, false};
        }
    }
    return path;
}

void IndexEditor::setPrevious(std::uint32_t page, std::uint32_t previous)
{
    IndexPage& held = load(page);
    held.previous = previous;
    changed(held);
}

void IndexEditor::setNext(std::uint32_t page, std::uint32_t next)
{
    IndexPage& held = load(page);
    held.next = next;
    changed(held);
}

// path[level]'s page has had its entries changed (and is marked so): it is split when they
// overflow, and the node entry above it is kept equal to its last entry (lastChanged: that
// entry may differ now).
void IndexEditor::settle(std::vector<Step>& path, std::size_t level, bool lastChanged)
{
    IndexPage& page = load(path[level].page);
    // Overflow is tested before the parent is touched: split and splitRoot write the node entries
    // themselves and settle the levels above where needed.
    if (!fitsPage(page.entries, page.leaf, cache_.keyBytes(page.number))) {
        // The last page of its level grew at its end.
        const bool appended = lastChanged && page.next == 0;
        if (level == 0)
            splitRoot(appended);
        else
            split(path, level, appended);
        return;
    }
    if (level == 0 || !path[level].inTree || !lastChanged || page.entries.empty())
        return;
    IndexPage& parent = load(path[level - 1].page);
    const std::size_t slot = path[level - 1].slot;
    parent.entries[slot] = parentEntryOf(page.entries.back(), page.number);
    changed(parent);
    // The replaced entry may have a longer key or shorten the shared prefix, so the parent can
    // overflow in turn. In a parent of 3 entries, slot 2 is the last (2 + 1 == 3) and the level
    // above is corrected too; after a change of slot 1 the climb ends with the overflow test.
    settle(path, level - 1, slot + 1 == parent.entries.size());
}

// A page below the root overflows: its entries go onto it and new pages chained after it, each
// named in the node above.
void IndexEditor::split(std::vector<Step>& path, std::size_t level, bool appended)
{
    IndexPage& page = load(path[level].page);
    std::vector<std::vector<IndexEntry>> pages = splitEntries(page.entries, page.leaf, appended);
    const std::uint32_t oldNext = page.next;
    // Page 7, followed by page 9 and cut in three with new pages 20 and 21, gives the numbers 7,
    // 20, 21 and the chain 7, 20, 21, 9.
    std::vector<std::uint32_t> numbers{page.number};
    std::vector<IndexEntry> added;
    for (std::size_t i = 1; i < pages.size(); ++i) {
        IndexPage& fresh = allocate();
        fresh.leaf = page.leaf;
        fresh.level = page.level;
        fresh.previous = numbers.back();
        fresh.entries = std::move(pages[i]);
        added.push_back(parentEntryOf(fresh.entries.back(), fresh.number));
        // Skipped for the first new page, whose predecessor is the old page; that link is set
        // after the loop.
        if (numbers.size() > 1)
            load(numbers.back()).next = fresh.number;
        numbers.push_back(fresh.number);
    }
    load(numbers.back()).next = oldNext;
    page.next = numbers[1];
    page.tail = 0;
    page.entries = std::move(pages[0]);
    changed(page);
    if (oldNext != 0)
        setPrevious(oldNext, numbers.back());
    if (!path[level].inTree)
        return;
    IndexPage& parent = load(path[level - 1].page);
    const std::size_t slot = path[level - 1].slot;
    // The old node entry held what is now the end of the last new page. It is replaced by the end
    // of the first part, and the entries of the new pages go in right behind it, which keeps the
    // node in order.
    parent.entries[slot] = parentEntryOf(page.entries.back(), page.number);
    parent.entries.insert(parent.entries.begin() + std::ptrdiff_t(slot + 1), added.begin(), added.end());
    changed(parent);
    // With slot 2 of 3 and two pages added the node has 5 entries, and 2 + 2 + 1 == 5 says that
    // its last entry may have changed.
    settle(path, level - 1, slot + added.size() + 1 == parent.entries.size());
}

// The root's entries no longer fit: they move down into new pages, and the root, keeping its
// number, becomes the node above them.
void IndexEditor::splitRoot(bool appended)
{
    IndexPage& root = load(root_);
    std::vector<std::vector<IndexEntry>> pages = splitEntries(root.entries, root.leaf, appended);
    std::vector<IndexEntry> above;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        IndexPage& fresh = allocate();
        fresh.leaf = root.leaf;
        fresh.level = root.level;
        fresh.previous = previous;
        fresh.entries = std::move(pages[i]);
        if (previous != 0)
            load(previous).next = fresh.number;
        above.push_back(parentEntryOf(fresh.entries.back(), fresh.number));
        previous = fresh.number;
    }
    // A leaf root can have leaves chained after it; they are hooked onto the last of the new
    // leaves.
    if (root.leaf) {
        load(previous).next = root.next;
        if (root.next != 0)
            setPrevious(root.next, previous);
    }
    root.leaf = false;
    // A leaf root of level 0 becomes a node of level 1 above leaves of level 0. Its number stays,
    // so the index is still found through it.
    root.level = std::uint8_t(root.level + 1);
    root.previous = 0;
    root.next = 0;
    root.tail = 0;
    root.entries = std::move(above);
    changed(root);
}

// Like settle, for a page that lost an entry: a page left empty leaves its chain and its parent.
void IndexEditor::settleRemoval(std::vector<Step>& path, std::size_t level, bool lastChanged)
{
    IndexPage& page = load(path[level].page);
    // Pages that have merely become thin are not merged with a neighbour: a page goes when its
    // last entry does.
    if (!page.entries.empty()) {
        settle(path, level, lastChanged);
        return;
    }
    // The root is kept even when empty, since its number must not change. It may have been a node
    // until now, whose last child was just released.
    if (level == 0) {
        // An index without entries is one empty leaf.
        page.leaf = true;
        page.level = 0;
        page.previous = page.next = page.tail = 0;
        changed(page);
        return;
    }
    // Copied out because release() ends the life of page.
    const std::uint32_t number = page.number;
    const std::uint32_t previous = page.previous;
    const std::uint32_t next = page.next;
    if (previous != 0)
        setNext(previous, next);
    if (next != 0)
        setPrevious(next, previous);
    release(number);
    if (!path[level].inTree)
        return;
    IndexPage& parent = load(path[level - 1].page);
    const std::size_t slot = path[level - 1].slot;
    parent.entries.erase(parent.entries.begin() + std::ptrdiff_t(slot));
    changed(parent);
    // After erasing slot 2 of 3 the size is 2, equal to the slot: the node now ends with another
    // entry, and the level above has to be corrected. A node emptied this way is released in turn.
    settleRemoval(path, level - 1, slot == parent.entries.size());
}

void IndexEditor::updateRootTail()
{
    // An edit that neither took nor gave back a page skips the walk to the last leaf.
    if (!leavesChanged_)
        return;
    leavesChanged_ = false;
    IndexPage& root = load(root_);
    if (root.leaf || root.entries.empty())
        return;
    std::uint32_t number = root.entries.back().child;
    for (std::size_t depth = 0; depth < 64; ++depth) {
        const IndexPage& page = load(number);
        if (page.leaf || page.entries.empty())
            break;
        number = page.entries.back().child;
    }
    // Follows the chain beyond the last leaf the nodes name. The limit ends the loop if the chain
    // runs in a circle.
    for (std::size_t hops = 0; hops < 100000; ++hops) {
        const IndexPage& leaf = load(number);
        if (leaf.next == 0)
            break;
        number = leaf.next;
    }
    if (root.tail != number) {
        root.tail = number;
        changed(root);
    }
}

// Tail leaves get node entries (after the last one), so that every leaf is in the tree.
void IndexEditor::adoptTails()
{
    // Done once for a root until the cache is cleared. The mark is kept in the cache and not in
    // the editor because the writer makes a new editor for each index it changes.
    if (cache_.tailsTaken(root_))
        return;
    cache_.setTailsTaken(root_);
    leavesChanged_ = true;   // and the root's tail is made to name the last leaf
    for (std::size_t hops = 0; hops < 100000; ++hops) {
        // Walked anew on each pass, along the last entries, because settle may have split nodes of
        // the previous path.
        std::vector<Step> path;
        std::uint32_t number = root_;
        for (std::size_t depth = 0;; ++depth) {
            if (depth > 64)
                throw PlatformError("The index's pages loop.");
            const IndexPage& page = load(number);
            if (page.leaf) {
                path.push_back(Step{number, 0, true});
                break;
            }
            if (page.entries.empty())
                throw PlatformError("An index node page (" + std::to_string(number) + ") has no entries.");
            path.push_back(Step{number, page.entries.size() - 1, true});
            number = page.entries.back().child;
        }
        if (path.size() < 2)
            return;
        const IndexPage& last = load(path.back().page);
        if (last.next == 0)
            return;
        const std::uint32_t lastNumber = last.number;
        const IndexPage& tail = load(last.next);
        // An empty leaf has no last entry to name it by, so it is unhooked from the chain and
        // released instead.
        if (tail.entries.empty()) {
            const std::uint32_t tailNumber = tail.number;
            const std::uint32_t tailNext = tail.next;
            setNext(lastNumber, tailNext);
            if (tailNext != 0)
                setPrevious(tailNext, lastNumber);
            release(tailNumber);
            continue;
        }
        // Without the leaf's step the path ends at the node above it. The tail becomes that node's
        // new last child, and settle carries the new last entry upwards.
        path.pop_back();
        IndexPage& parent = load(path.back().page);
        parent.entries.push_back(parentEntryOf(tail.entries.back(), tail.number));
        path.back().slot = parent.entries.size() - 1;
        changed(parent);
        settle(path, path.size() - 1, true);
    }
}

void IndexEditor::insert(const IndexEntry& entry)
{
    // Tested before adoptTails, so that a refused key leaves the pages untouched.
    if (entry.key.size() + kNodePointers > kEntryRoom)
        throw PlatformError("An index key of " + std::to_string(entry.key.size()) + " bytes is too long for an index page.");
    adoptTails();
    std::vector<Step> path = pathTo(entry);
    IndexPage& leaf = load(path.back().page);
    const auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), entry, less);
    if (at != leaf.entries.end() && compareEntries(*at, entry) == 0) {
        // adoptTails may have changed pages already, and those changes still have to reach the
        // store.
        writeThrough();
        throw PlatformError("The index already holds this entry.");
    }
    // This and the key count are taken before the insertion: at is invalid after it, and keyBytes
    // may have to add up the entries as they stand now.
    const bool last = at == leaf.entries.end();
    const std::size_t keyBytes = cache_.keyBytes(leaf.number) + entry.key.size();
    IndexEntry leafEntry = entry;
    leafEntry.child = 0;
    leaf.entries.insert(at, std::move(leafEntry));
    changed(leaf);
    cache_.setKeyBytes(leaf.number, keyBytes);
    settle(path, path.size() - 1, last);
    updateRootTail();
    writeThrough();
}

bool IndexEditor::remove(const IndexEntry& entry)
{
    adoptTails();
    std::vector<Step> path = pathTo(entry);
    IndexPage& leaf = load(path.back().page);
    const auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), entry, less);
    if (at == leaf.entries.end() || compareEntries(*at, entry) != 0) {
        writeThrough();
        return false;
    }
    const bool last = at + 1 == leaf.entries.end();
    // The key's size is read while the entry still exists. The new sum is handed over after
    // changed(), which would otherwise wipe it.
    const std::size_t keyBytes = cache_.keyBytes(leaf.number) - at->key.size();
    leaf.entries.erase(at);
    changed(leaf);
    cache_.setKeyBytes(leaf.number, keyBytes);
    settleRemoval(path, path.size() - 1, last);
    updateRootTail();
    writeThrough();
    return true;
}

std::optional<RowAddress> IndexEditor::findKey(const Bytes& key)
{
    IndexEntry probe;
    probe.key = key;   // row 0: before every entry of that key
    // Lookups change nothing, so tails are not adopted here; pathTo's walk along the chain reaches
    // them.
    std::uint32_t number = pathTo(probe).back().page;
    for (std::size_t hops = 0; hops < 100000 && number != 0; ++hops) {
        const IndexPage& leaf = load(number);
        const auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), probe, less);
        // The first entry not below the probe decides: it has the key, or no later one does. When
        // the whole leaf lies below the probe, the next leaf is asked.
        if (at != leaf.entries.end())
            return at->key == key ? std::optional<RowAddress>(at->row) : std::nullopt;
        number = leaf.next;
    }
    return std::nullopt;
}

std::vector<RowAddress> IndexEditor::findAll(const Bytes& key)
{
    IndexEntry probe;
    probe.key = key;
    std::vector<RowAddress> rows;
    std::uint32_t number = pathTo(probe).back().page;
    for (std::size_t hops = 0; hops < 1000000 && number != 0; ++hops) {
        const IndexPage& leaf = load(number);
        // The entries of one key may run over several leaves. Once they have begun, the lower
        // bound on the next leaf is its start, and gathering goes on until another key appears.
        for (auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), probe, less); at != leaf.entries.end(); ++at) {
            if (at->key != key)
                return rows;
            rows.push_back(at->row);
        }
        number = leaf.next;
    }
    return rows;
}

std::optional<IndexEntry> IndexEditor::findRow(RowAddress row)
{
    std::uint32_t number = root_;
    for (std::size_t depth = 0;; ++depth) {
        if (depth > 64)
            throw PlatformError("The index's pages loop.");
        const IndexPage& page = load(number);
        if (page.leaf)
            break;
        if (page.entries.empty())
            throw PlatformError("An index node page (" + std::to_string(number) + ") has no entries.");
        // Goes down the first children to the leftmost leaf: entries are ordered by key, so a row
        // can be anywhere and the chain is searched from its start.
        number = page.entries.front().child;
    }
    for (std::size_t hops = 0; hops < 1000000 && number != 0; ++hops) {
        const IndexPage& leaf = load(number);
        for (const IndexEntry& entry : leaf.entries)
            if (entry.row == row)
                return entry;
        number = leaf.next;
    }
    return std::nullopt;
}

} // namespace tamsel::jet::writer
