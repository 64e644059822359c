/*
 * Computes a new row style from an old one and one field change, and interns the results so that
 * equal styles share an id. StyleTable::Change is the main path: it looks in the recent results,
 * then in the memo, and on a miss has ApplyChange build the spans and Intern look them up by hash.
 * Reference counts follow the rows that hold an id. A style without references stays findable
 * until CollectDead frees its slot for reuse, so an id may be kept only while a reference to it is
 * held.
 */
#include "platform/grid/CellFormat.h"

#include <algorithm>
#include <functional>

namespace tamsel::grid {

namespace {

void Mix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Mixes in just the fields whose bit is set, while equality compares all members. Equal formats
// therefore hash alike, and formats that differ only in an unset field collide and are told apart
// by the comparison.
void MixFormat(std::size_t& seed, const CellFormat& f)
{
    Mix(seed, f.set);
    if (f.Has(CellFormat::BackColor)) Mix(seed, f.back);
    if (f.Has(CellFormat::ForeColor)) Mix(seed, f.fore);
    if (f.Has(CellFormat::FontBold)) Mix(seed, f.bold);
    if (f.Has(CellFormat::Alignment)) Mix(seed, static_cast<std::size_t>(f.alignment));
    if (f.Has(CellFormat::PictureAlignment)) Mix(seed, static_cast<std::size_t>(f.pictureAlignment));
    if (f.Has(CellFormat::PictureField)) Mix(seed, f.picture.Identity());
}

std::size_t HashStyle(const RowStyle& style)
{
    std::size_t seed = style.size();
    for (const StyleSpan& s : style) {
        Mix(seed, static_cast<std::size_t>(s.first));
        Mix(seed, static_cast<std::size_t>(s.last));
        MixFormat(seed, s.format);
    }
    return seed;
}

// Sets (or, for "no picture", removes) one field of `format`.
void ApplyField(CellFormat& format, const FormatChange& change)
{
    const CellFormat& v = change.value;
    switch (change.field) {
    case CellFormat::BackColor: format.back = v.back; break;
    case CellFormat::ForeColor: format.fore = v.fore; break;
    case CellFormat::FontBold: format.bold = v.bold; break;
    case CellFormat::Alignment: format.alignment = v.alignment; break;
    case CellFormat::PictureAlignment: format.pictureAlignment = v.pictureAlignment; break;
    case CellFormat::PictureField:
        format.picture = v.picture;
        // Setting no picture drops the bit and returns before the line that would set it again.
        // The member was already overwritten above, so no old picture is left to make equal
        // formats compare unequal.
        if (v.picture.IsNone()) {
            format.set &= static_cast<std::uint8_t>(~CellFormat::PictureField);
            return;
        }
        break;
    }
    format.set |= change.field;
}

bool RemovesField(const FormatChange& change)
{
    return change.field == CellFormat::PictureField && change.value.picture.IsNone();
}

// Needs spans in ascending column order, since it looks only at the last one pushed. With 1..3 in
// `out`, a span 4..6 of equal format extends it to 1..6. Spans without fields or with no columns
// are dropped here, so callers may pass them unchecked.
void PushMerged(RowStyle& out, StyleSpan span)
{
    if (span.format.set == 0 || span.first > span.last) return;
    if (!out.empty() && out.back().last + 1 == span.first && out.back().format == span.format) {
        out.back().last = span.last;
        return;
    }
    out.push_back(std::move(span));
}

} // namespace

RowStyle ApplyChange(const RowStyle& style, const FormatChange& change)
{
    RowStyle out;
    // Room for one cut at either edge of the change; filled gaps between spans can need more, and
    // the vector then grows.
    out.reserve(style.size() + 2);
    if (change.kind == FormatChange::Truncate) {
        for (const StyleSpan& s : style) {
            // Spans are sorted, so nothing after this one can survive. Truncating from column 4
            // turns a span 2..6 into 2..3, and truncating from 0 leaves the plain style.
            if (s.first >= change.first) break;
            StyleSpan kept = s;
            kept.last = std::min(s.last, change.first - 1);
            PushMerged(out, std::move(kept));
        }
        return out;
    }

    const int a = change.first;
    const int b = change.last;
    const bool removes = RemovesField(change);
    int next = a;  // first column of [a, b] not yet covered
    auto fillGapUpTo = [&](int end) {  // columns next..end-1 are not covered by any span
        if (!removes && next < end) {
            StyleSpan gap{next, end - 1, {}};
            ApplyField(gap.format, change);
            PushMerged(out, std::move(gap));
        }
    };
    for (const StyleSpan& s : style) {
        if (s.last < a || s.first > b) {
            // The first span beyond b closes the range: the uncovered rest goes out before it, to
            // keep the output sorted. Moving `next` to b + 1 makes later fills do nothing.
            if (s.first > b) {
                fillGapUpTo(b + 1);
                next = b + 1;
            }
            PushMerged(out, s);
            continue;
        }
        // An overlapping span is cut in up to three parts, of which only the middle takes the
        // change. A span 2..8 changed over 4..5 gives 2..3 as it was, 4..5 changed and 6..8 as it
        // was.
        if (s.first < a) PushMerged(out, StyleSpan{s.first, a - 1, s.format});
        const int midFirst = std::max(s.first, a);
        const int midLast = std::min(s.last, b);
        fillGapUpTo(midFirst);
        StyleSpan mid{midFirst, midLast, s.format};
        // A removal can leave the middle part without fields; PushMerged then drops it.
        ApplyField(mid.format, change);
        PushMerged(out, std::move(mid));
        next = midLast + 1;
        if (s.last > b) PushMerged(out, StyleSpan{b + 1, s.last, s.format});
    }
    // Reached with columns left when no span lies beyond b. For an empty style this makes a..b one
    // new span.
    if (next <= b) fillGapUpTo(b + 1);
    return out;
}

StyleTable::StyleTable()
{
    Reset();
}

// Ids given out earlier mean nothing after this. Entry 0 is rebuilt at once and registered by
// hash, so a change that removes the last field of a style leads Intern back to kPlain.
void StyleTable::Reset()
{
    entries_.clear();
    byHash_.clear();
    free_.clear();
    ForgetMemo();
    dead_ = 0;
    Entry plain;
    plain.hash = HashStyle(plain.style);
    plain.inUse = true;
    plain.refs = 1;  // never released
    entries_.push_back(std::move(plain));
    byHash_.emplace(entries_[0].hash, kPlain);
}

std::size_t StyleTable::MemoHash::operator()(const MemoKey& k) const noexcept
{
    std::size_t seed = k.id;
    Mix(seed, k.change.kind);
    Mix(seed, k.change.field);
    Mix(seed, static_cast<std::size_t>(k.change.first));
    Mix(seed, static_cast<std::size_t>(k.change.last));
    MixFormat(seed, k.change.value);
    // A change names its field in `field`, and the value's own bit need not be set, so MixFormat
    // may have skipped it. Without these lines, changes to different colours could all fall on one
    // hash.
    Mix(seed, k.change.value.back);
    Mix(seed, k.change.value.fore);
    Mix(seed, k.change.value.picture.Identity());
    return seed;
}

// May return a style that has no references at the moment, or a new one that starts at zero. The
// caller must Retain the id before anything can call CollectDead.
std::uint32_t StyleTable::Intern(RowStyle&& style)
{
    const std::size_t hash = HashStyle(style);
    auto [from, to] = byHash_.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        if (entries_[it->second].style == style) return it->second;
    }
    std::uint32_t id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    // Taken only now, because growing entries_ above would leave an earlier reference dangling.
    Entry& e = entries_[id];
    e.style = std::move(style);
    e.hash = hash;
    e.refs = 0;
    e.inUse = true;
    ++dead_;  // counted live once the caller's reference arrives
    byHash_.emplace(hash, id);
    return id;
}

void StyleTable::Retain(std::uint32_t id)
{
    if (id == kPlain) return;
    Entry& e = entries_[id];
    if (e.refs++ == 0) --dead_;
}

// At zero the entry is only counted as dead. It keeps its spans and hash, so a later Intern or
// memo hit can bring it back through Retain.
void StyleTable::Release(std::uint32_t id)
{
    if (id == kPlain) return;
    Entry& e = entries_[id];
    if (--e.refs == 0) ++dead_;
}

std::uint32_t StyleTable::Change(std::uint32_t id, const FormatChange& change)
{
    std::uint32_t result = 0;
    bool found = false;
    for (const Recent& r : recent_) {
        // The valid flag matters: an unused slot has id 0 and a default change, which a real
        // request on the plain style could equal.
        if (r.valid && r.id == id && r.change == change) {
            result = r.result;
            found = true;
            break;
        }
    }
    if (!found) {
        MemoKey key{id, change};
        if (auto it = memo_.find(key); it != memo_.end()) {
            result = it->second;
        } else {
            result = Intern(ApplyChange(entries_[id].style, change));
            // The memo is dropped whole rather than trimmed, which also empties the recent
            // results; the new result is then entered in both.
            if (memo_.size() > 4096) ForgetMemo();
            memo_.emplace(std::move(key), result);
        }
        recent_[recentNext_] = Recent{id, result, true, change};
        recentNext_ = (recentNext_ + 1) % recent_.size();
    }
    // The result may have no references yet, so it must be retained before the collection below,
    // which would otherwise free it.
    Retain(result);
    Release(id);
    // A sweep visits the whole table, so it waits until dead styles exceed 1024 and outnumber the
    // live ones: 1500 dead with 1400 live are collected, with 2000 live they stay.
    if (dead_ > 1024 && dead_ > LiveStyles()) CollectDead();
    return result;
}

// Both caches go together, as freed ids are reused and a remembered id could then stand for
// another style, as key or as result.
void StyleTable::ForgetMemo()
{
    memo_.clear();
    recent_.fill(Recent{});
}

void StyleTable::CollectDead()
{
    ForgetMemo();  // it may name the styles freed here
    for (std::uint32_t id = 1; id < entries_.size(); ++id) {
        Entry& e = entries_[id];
        if (!e.inUse || e.refs != 0) continue;
        auto [from, to] = byHash_.equal_range(e.hash);
        for (auto it = from; it != to; ++it) {
            // Other styles can share this hash, so only the pair with this id is erased. The loop
            // stops there because the erased iterator can't be advanced.
            if (it->second == id) {
                byHash_.erase(it);
                break;
            }
        }
        e.style.clear();
        e.style.shrink_to_fit();
        e.inUse = false;
        free_.push_back(id);
    }
    dead_ = 0;
}

const CellFormat* StyleTable::Find(std::uint32_t id, int col) const
{
    const RowStyle& style = entries_[id].style;
    for (const StyleSpan& s : style) {
        // Spans are sorted, so a column left of this one lies in a gap. The pointer returned below
        // leads into the table and lasts no longer than the style.
        if (col < s.first) return nullptr;
        if (col <= s.last) return &s.format;
    }
    return nullptr;
}

std::size_t StyleTable::MemoryBytes() const
{
    // An estimate: map nodes count at fixed sizes and bucket arrays are left out.
    std::size_t bytes = entries_.capacity() * sizeof(Entry) + byHash_.size() * 32 +
                        memo_.size() * (sizeof(MemoKey) + 24) + free_.capacity() * 4;
    for (const Entry& e : entries_) bytes += e.style.capacity() * sizeof(StyleSpan);
    return bytes;
}

} // namespace tamsel::grid
