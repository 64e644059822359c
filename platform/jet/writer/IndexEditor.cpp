#include "platform/jet/writer/IndexEditor.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/writer/IndexBuilder.h"

#include <algorithm>

namespace tamsel::jet::writer {

namespace {

namespace ip = format::indexpage;

void putU32(Page& page, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        page[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

bool less(const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; }

IndexEntry parentEntryOf(const IndexEntry& last, std::uint32_t child)
{
    IndexEntry parent;
    parent.key = last.key;
    parent.row = last.row;
    parent.child = child;
    return parent;
}

// Splits entries that overflow a page into pages: two halves when they fit, else as many
// full pages as needed.
std::vector<std::vector<IndexEntry>> splitEntries(const std::vector<IndexEntry>& entries, bool leaf)
{
    if (entries.size() < 2)
        throw PlatformError("An index entry is too long for an index page.");
    const auto middle = entries.begin() + std::ptrdiff_t(entries.size() / 2);
    std::vector<std::vector<IndexEntry>> halves{{entries.begin(), middle}, {middle, entries.end()}};
    if (fitIndexPage(halves[0], leaf) && fitIndexPage(halves[1], leaf))
        return halves;
    std::vector<std::vector<IndexEntry>> pages(1);
    for (const IndexEntry& entry : entries) {
        pages.back().push_back(entry);
        if (!fitIndexPage(pages.back(), leaf)) {
            pages.back().pop_back();
            if (pages.back().empty())
                throw PlatformError("An index entry is too long for an index page.");
            pages.push_back({entry});
        }
    }
    return pages;
}

} // namespace

IndexEditor::IndexEditor(IndexPageStore& store, std::uint32_t root, std::uint32_t tdefPage)
    : store_(store), root_(root), tdefPage_(tdefPage)
{
}

IndexPage IndexEditor::load(std::uint32_t number)
{
    const Page& bytes = store_.read(number);
    return decodeIndexPage(jet::Page(bytes.data(), number, &name_));
}

std::vector<IndexEditor::Step> IndexEditor::pathTo(const IndexEntry& entry)
{
    std::vector<Step> path;
    std::uint32_t number = root_;
    bool beyondAll = true;   // the entry sorts after every node entry on the way down
    for (std::size_t depth = 0;; ++depth) {
        if (depth > 64)
            throw PlatformError("The index's pages loop.");
        const IndexPage page = load(number);
        if (page.leaf) {
            path.push_back(Step{number, 0, true});
            break;
        }
        if (page.entries.empty())
            throw PlatformError("An index node page (" + std::to_string(number) + ") has no entries.");
        std::size_t slot = page.entries.size() - 1;
        bool found = false;
        for (std::size_t i = 0; i < page.entries.size(); ++i)
            if (compareEntries(page.entries[i], entry) >= 0) {
                slot = i;
                found = true;
                break;
            }
        beyondAll = beyondAll && !found;
        path.push_back(Step{number, slot, true});
        number = page.entries[slot].child;
    }
    // Past the tree's last leaf, tail leaves may follow it in the chain.
    if (beyondAll && path.size() > 1) {
        for (std::size_t hops = 0; hops < 100000; ++hops) {
            const IndexPage leaf = load(path.back().page);
            if (leaf.next == 0 || (!leaf.entries.empty() && compareEntries(leaf.entries.back(), entry) >= 0))
                break;
            const IndexPage next = load(leaf.next);
            if (!next.entries.empty() && compareEntries(next.entries.front(), entry) > 0)
                break;
            path.back() = Step{leaf.next, 0, false};
        }
    }
    return path;
}

void IndexEditor::writePage(const IndexPage& header, const std::vector<IndexEntry>& entries)
{
    store_.write(header.number, encodeIndexPage(entries, header.leaf, header.level, tdefPage_, header.previous,
                                                header.next, header.tail));
}

void IndexEditor::setPrevious(std::uint32_t page, std::uint32_t previous)
{
    Page bytes = store_.read(page);
    putU32(bytes, ip::kPrevPageOffset, previous);
    store_.write(page, bytes);
}

void IndexEditor::setNext(std::uint32_t page, std::uint32_t next)
{
    Page bytes = store_.read(page);
    putU32(bytes, ip::kNextPageOffset, next);
    store_.write(page, bytes);
}

// Writes entries as the contents of path[level]'s page, splitting it when they overflow, and
// keeps the node entry above it equal to its last entry.
void IndexEditor::store(std::vector<Step>& path, std::size_t level, std::vector<IndexEntry> entries)
{
    const IndexPage page = load(path[level].page);
    if (fitIndexPage(entries, page.leaf)) {
        writePage(page, entries);
        const bool lastChanged = page.entries.empty() || entries.empty()
            || compareEntries(page.entries.back(), entries.back()) != 0;
        if (level > 0 && path[level].inTree && lastChanged && !entries.empty()) {
            std::vector<IndexEntry> parent = load(path[level - 1].page).entries;
            parent[path[level - 1].slot] = parentEntryOf(entries.back(), page.number);
            store(path, level - 1, std::move(parent));
        }
        return;
    }
    if (level == 0) {
        splitRoot(page, std::move(entries));
        return;
    }
    const std::vector<std::vector<IndexEntry>> pages = splitEntries(entries, page.leaf);
    std::vector<std::uint32_t> numbers{page.number};
    for (std::size_t i = 1; i < pages.size(); ++i)
        numbers.push_back(store_.allocate());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        IndexPage header = page;
        header.number = numbers[i];
        header.previous = i == 0 ? page.previous : numbers[i - 1];
        header.next = i + 1 < pages.size() ? numbers[i + 1] : page.next;
        header.tail = 0;
        writePage(header, pages[i]);
    }
    if (page.next != 0)
        setPrevious(page.next, numbers.back());
    if (!path[level].inTree)
        return;
    std::vector<IndexEntry> parent = load(path[level - 1].page).entries;
    const std::size_t slot = path[level - 1].slot;
    parent[slot] = parentEntryOf(pages[0].back(), numbers[0]);
    std::vector<IndexEntry> added;
    for (std::size_t i = 1; i < pages.size(); ++i)
        added.push_back(parentEntryOf(pages[i].back(), numbers[i]));
    parent.insert(parent.begin() + std::ptrdiff_t(slot + 1), added.begin(), added.end());
    store(path, level - 1, std::move(parent));
}

// The root's entries no longer fit: they move down into new pages, and the root, keeping its
// number, becomes the node above them.
void IndexEditor::splitRoot(const IndexPage& root, std::vector<IndexEntry> entries)
{
    const std::vector<std::vector<IndexEntry>> pages = splitEntries(entries, root.leaf);
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < pages.size(); ++i)
        numbers.push_back(store_.allocate());
    std::vector<IndexEntry> above;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        IndexPage header = root;
        header.number = numbers[i];
        header.previous = i == 0 ? 0 : numbers[i - 1];
        header.next = i + 1 < pages.size() ? numbers[i + 1] : (root.leaf ? root.next : 0);
        header.tail = 0;
        writePage(header, pages[i]);
        above.push_back(parentEntryOf(pages[i].back(), numbers[i]));
    }
    if (root.leaf && root.next != 0)
        setPrevious(root.next, numbers.back());
    IndexPage header = root;
    header.leaf = false;
    header.level = std::uint8_t(root.level + 1);
    header.previous = 0;
    header.next = 0;
    header.tail = 0;
    writePage(header, above);
}

// Like store, for entries that lost one: a page left empty leaves its chain and its parent.
void IndexEditor::removeAt(std::vector<Step>& path, std::size_t level, std::vector<IndexEntry> entries)
{
    const IndexPage page = load(path[level].page);
    if (!entries.empty()) {
        store(path, level, std::move(entries));
        return;
    }
    if (level == 0) {
        // An index without entries is one empty leaf.
        IndexPage header = page;
        header.leaf = true;
        header.level = 0;
        header.previous = header.next = header.tail = 0;
        writePage(header, {});
        return;
    }
    if (page.previous != 0)
        setNext(page.previous, page.next);
    if (page.next != 0)
        setPrevious(page.next, page.previous);
    store_.release(page.number);
    if (!path[level].inTree)
        return;
    std::vector<IndexEntry> parent = load(path[level - 1].page).entries;
    parent.erase(parent.begin() + std::ptrdiff_t(path[level - 1].slot));
    removeAt(path, level - 1, std::move(parent));
}

void IndexEditor::updateRootTail()
{
    const IndexPage root = load(root_);
    if (root.leaf)
        return;
    std::uint32_t number = root.entries.back().child;
    for (std::size_t depth = 0; depth < 64; ++depth) {
        const IndexPage page = load(number);
        if (page.leaf)
            break;
        number = page.entries.back().child;
    }
    for (std::size_t hops = 0; hops < 100000; ++hops) {
        const IndexPage leaf = load(number);
        if (leaf.next == 0)
            break;
        number = leaf.next;
    }
    if (root.tail != number) {
        Page bytes = store_.read(root_);
        putU32(bytes, ip::kTailPageOffset, number);
        store_.write(root_, bytes);
    }
}

// Tail leaves get node entries (after the last one), so that every leaf is in the tree.
void IndexEditor::adoptTails()
{
    tailsAdopted_ = true;
    for (std::size_t hops = 0; hops < 100000; ++hops) {
        std::vector<Step> path;
        std::uint32_t number = root_;
        for (std::size_t depth = 0;; ++depth) {
            if (depth > 64)
                throw PlatformError("The index's pages loop.");
            const IndexPage page = load(number);
            if (page.leaf) {
                path.push_back(Step{number, 0, true});
                break;
            }
            path.push_back(Step{number, page.entries.size() - 1, true});
            number = page.entries.back().child;
        }
        if (path.size() < 2)
            return;
        const IndexPage last = load(path.back().page);
        if (last.next == 0)
            return;
        const IndexPage tail = load(last.next);
        if (tail.entries.empty()) {
            setNext(last.number, tail.next);
            if (tail.next != 0)
                setPrevious(tail.next, last.number);
            store_.release(tail.number);
            continue;
        }
        path.pop_back();
        std::vector<IndexEntry> parent = load(path.back().page).entries;
        parent.push_back(parentEntryOf(tail.entries.back(), tail.number));
        path.back().slot = parent.size() - 1;
        store(path, path.size() - 1, std::move(parent));
    }
}

void IndexEditor::insert(const IndexEntry& entry)
{
    if (!tailsAdopted_)
        adoptTails();
    std::vector<Step> path = pathTo(entry);
    std::vector<IndexEntry> entries = load(path.back().page).entries;
    const auto at = std::lower_bound(entries.begin(), entries.end(), entry, less);
    if (at != entries.end() && compareEntries(*at, entry) == 0)
        throw PlatformError("The index already holds this entry.");
    IndexEntry leafEntry = entry;
    leafEntry.child = 0;
    entries.insert(at, std::move(leafEntry));
    store(path, path.size() - 1, std::move(entries));
    updateRootTail();
}

bool IndexEditor::remove(const IndexEntry& entry)
{
    if (!tailsAdopted_)
        adoptTails();
    std::vector<Step> path = pathTo(entry);
    std::vector<IndexEntry> entries = load(path.back().page).entries;
    const auto at = std::lower_bound(entries.begin(), entries.end(), entry, less);
    if (at == entries.end() || compareEntries(*at, entry) != 0)
        return false;
    entries.erase(at);
    removeAt(path, path.size() - 1, std::move(entries));
    updateRootTail();
    return true;
}

std::optional<RowAddress> IndexEditor::findKey(const Bytes& key)
{
    IndexEntry probe;
    probe.key = key;   // row 0: before every entry of that key
    std::vector<Step> path = pathTo(probe);
    std::uint32_t number = path.back().page;
    for (std::size_t hops = 0; hops < 100000 && number != 0; ++hops) {
        const IndexPage leaf = load(number);
        const auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), probe, less);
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
        const IndexPage leaf = load(number);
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
        const IndexPage page = load(number);
        if (page.leaf)
            break;
        if (page.entries.empty())
            throw PlatformError("An index node page (" + std::to_string(number) + ") has no entries.");
        number = page.entries.front().child;
    }
    for (std::size_t hops = 0; hops < 1000000 && number != 0; ++hops) {
        const IndexPage leaf = load(number);
        for (const IndexEntry& entry : leaf.entries)
            if (entry.row == row)
                return entry;
        number = leaf.next;
    }
    return std::nullopt;
}

} // namespace tamsel::jet::writer
