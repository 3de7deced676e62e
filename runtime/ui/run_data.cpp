/*
 * Takes in a run row by row, keeps only a summary per block of rows, and answers a chart's
 * questions from it. The order is addRow for each row, then finish once, then the queries, which
 * need the cache and the held times that finish sets up. Searches and ranges are settled on the
 * block summaries as far as possible, and decoded reads a block back through the reader when
 * single rows are needed. The const queries write to the shared cache and the last view, so one
 * object serves one thread at a time.
 */
#include "runtime/ui/run_data.h"

#include <algorithm>
#include <cmath>

namespace rt {
namespace {
// Blocks enough that a column's edge needs only a few hundred rows read back at the zooms people
// use, few enough that a run of any length keeps to a few dozen megabytes: when a run reaches twice
// this many, pairs of blocks become one.
constexpr std::size_t kMostBlocks = std::size_t{1} << 17;
// The blocks read back that are kept: every edge of a repaint of the three charts of a run, at
// their usual width, for the block sizes of runs up to some ten million rows.
constexpr std::size_t kCacheBytes = 8u << 20;
} // namespace

// Entries 2k and 2k + 1 of a level (each `columns` wide) as entry k of the level above; a last one
// without a partner stands alone.
std::vector<RunData::MinMax> RunData::pairsOf(const std::vector<MinMax>& level, std::size_t columns) {
    const std::size_t entries = level.size() / columns;
    // Rounded up for an odd count: 5 entries give 3, the third a copy of the fifth.
    std::vector<MinMax> pairs(((entries + 1) / 2) * columns);
    for (std::size_t i = 0; i < entries; i += 2)
        for (std::size_t c = 0; c < columns; ++c) {
            MinMax m = level[i * columns + c];
            if (i + 1 < entries) {
                const MinMax& o = level[(i + 1) * columns + c];
                m.lo = std::min(m.lo, o.lo);
                m.hi = std::max(m.hi, o.hi);
            }
            pairs[i / 2 * columns + c] = m;
        }
    return pairs;
}

// Doubles the block until at most 2 * kMostBlocks (262144) whole blocks remain: for 1000000 rows,
// 1 and 2 rows per block leave too many, 4 leave 250000.
std::size_t RunData::BlockRowsFor(std::uint64_t maxRows) {
    std::size_t rows = 1;
    while (maxRows / rows > 2 * kMostBlocks)
        rows *= 2;
    return rows;
}

// Works in place, since entry k is written only after 2k and 2k + 1 have been read. A pair keeps
// the position and first second of its first block and the lastCount of its second. Only level 0
// exists while building, so no other level needs merging.
void RunData::mergeBlocks() {
    const std::size_t pairs = (blocks_.size() + 1) / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        Block b = blocks_[2 * k];
        if (2 * k + 1 < blocks_.size()) {
            const Block& o = blocks_[2 * k + 1];
            b.rawLast = std::max(b.rawLast, o.rawLast);
            b.lastCount = o.lastCount;
        }
        blocks_[k] = b;
    }
    blocks_.resize(pairs);
    levels_[0] = pairsOf(levels_[0], columns_);
    block_ *= 2;
}

// Zero columns or rows per block are raised to 1, as both are divided by later. Level 0 is created
// here because addRow appends to it.
RunData::RunData(std::size_t columns, std::size_t blockRows, bool bySecond, std::size_t mostBlocks)
    : columns_(std::max<std::size_t>(columns, 1)), block_(std::max<std::size_t>(blockRows, 1)),
      mostBlocks_(mostBlocks ? mostBlocks : 2 * kMostBlocks), bySecond_(bySecond) {
    levels_.emplace_back();
}

// Only when a second is over is its number of rows known, and with it each row's share of the
// second. With 4 rows per block and a second s over rows 6 to 13, block 2 starts at row 8: before
// is 2, firstCount 8 and rawFirst s + 2/8. Needs at least one row since secondFrom_.
void RunData::closeSecond(bool atEnd) {
    const std::size_t count = rows_ - secondFrom_;
    const double n = static_cast<double>(count);
    const std::size_t firstBlock = secondFrom_ / block_, lastBlock = (rows_ - 1) / block_;
    for (std::size_t j = firstBlock; j <= lastBlock; ++j) {
        Block& b = blocks_[j];
        const std::size_t start = j * block_, last = (j + 1) * block_ - 1;
        // A block that begins before this second already got its first count from an earlier one.
        if (start >= secondFrom_) {
            b.before = static_cast<std::uint32_t>(start - secondFrom_);
            b.firstCount = static_cast<std::uint32_t>(count);
            b.rawFirst = second_ + static_cast<double>(start - secondFrom_) / n;
        }
        // A block with room left will end in a later second, which then sets the count. At the end
        // of the run none follows, so the last block takes it even when not full.
        if (last <= rows_ - 1 || (atEnd && j == lastBlock))
            b.lastCount = static_cast<std::uint32_t>(count);
        const std::size_t end = std::min(rows_ - 1, last);
        b.rawLast = std::max(b.rawLast, second_ + static_cast<double>(end - secondFrom_) / n);
    }
}

void RunData::addRow(double time, const std::int16_t* values, std::uint64_t position) {
    // Any other value begins a new second, a smaller one too, as when the clock is set back.
    if (bySecond_ && (rows_ == 0 || time != second_)) {
        // Must come before this row is counted, because closeSecond takes rows_ as the end of the
        // second.
        if (rows_ > 0)
            closeSecond(false);
        second_ = time;
        secondFrom_ = rows_;
    }
    // Merges only when a new block is due, so the blocks merged are all full.
    if (rows_ % block_ == 0 && blocks_.size() >= mostBlocks_)
        mergeBlocks();
    std::vector<MinMax>& level = levels_[0];
    // Tested again because merging doubled block_: with an odd number of blocks the last one is
    // now half full and takes this row.
    if (rows_ % block_ == 0) {
        Block b;
        b.position = position;
        // For rows given by second this is provisional; closeSecond puts the spread time in its
        // place.
        b.rawFirst = time;
        b.rawLast = -INFINITY;
        blocks_.push_back(b);
        for (std::size_t c = 0; c < columns_; ++c)
            level.push_back({values[c], values[c]});
    } else {
        // The last columns_ entries of level 0 belong to the block being filled.
        MinMax* m = &level[level.size() - columns_];
        for (std::size_t c = 0; c < columns_; ++c) {
            m[c].lo = std::min(m[c].lo, values[c]);
            m[c].hi = std::max(m[c].hi, values[c]);
        }
    }
    if (!bySecond_)
        blocks_.back().rawLast = std::max(blocks_.back().rawLast, time);
    ++rows_;
}

void RunData::finish(RunRowReader reader) {
    if (bySecond_ && rows_ > 0)
        closeSecond(true);
    // Level 0 alone comes from the rows. The loop below adds levels until one entry is left: 5
    // blocks give levels of 5, 3, 2 and 1 entries.
    levels_.resize(1);
    levels_[0].shrink_to_fit();
    blocks_.shrink_to_fit();
    // Every further level from the one below it: pairs of entries.
    while (levels_.back().size() > columns_)
        levels_.push_back(pairsOf(levels_.back(), columns_));
    reader_ = std::move(reader);
    // The room one kept block takes, from which the number of cache slots follows: at least 8, and
    // otherwise no more than there are blocks.
    const std::size_t perBlock =
        block_ * (sizeof(double) + columns_ * sizeof(std::int16_t)) + sizeof(Decoded);
    cache_.assign(
        std::clamp<std::size_t>(kCacheBytes / perBlock, 8, std::max<std::size_t>(blocks_.size(), 8)),
        Decoded{});
    // Computes the held first and last times, which are not set before this.
    shiftTimes(shift_);
}

// Starts from the raw times on each call, so a new shift replaces the one before instead of adding
// to it.
void RunData::shiftTimes(double shift) {
    shift_ = shift;
    // Carries the largest time so far from block to block: after a block ending at 10, one with
    // raw times 8 to 12 is shown from 10 to 12. The times thus never fall, which findRow's binary
    // search relies on.
    double held = -INFINITY;
    for (Block& b : blocks_) {
        const double first = b.rawFirst + shift, last = b.rawLast + shift;
        b.first = first >= held ? first : held;
        held = last >= held ? last : held;
        b.last = held;
    }
    // Kept blocks hold shifted times and the last view was laid out with them, so both are marked
    // as not valid.
    for (Decoded& d : cache_)
        d.block = std::numeric_limits<std::size_t>::max();
    shownCount_ = -1;
}

double RunData::firstTime() const {
    return blocks_.empty() ? 0.0 : blocks_.front().first;
}

double RunData::lastTime() const {
    return blocks_.empty() ? 0.0 : blocks_.back().last;
}

// Each block has one slot, its number modulo the slot count, so with 8 slots blocks 3 and 11
// displace each other. The reference returned holds only until another block is read into that
// slot.
const RunData::Decoded& RunData::decoded(std::size_t block) const {
    Decoded& d = cache_[block % cache_.size()];
    if (d.block == block)
        return d;
    ++blocksRead_;
    const Block& b = blocks_[block];
    const std::size_t n = blockEnd(block) - block * block_;
    d.block = block;
    d.x.resize(n);
    d.v.resize(n * columns_);
    times_.resize(n);
    const std::size_t got = reader_ ? std::min(n, reader_(b.position, n, times_.data(), d.v.data())) : 0;
    // Missing rows are filled with the last row read or, when none came, with the block's own time
    // and smallest values, so every index stays valid and drawing can go on.
    if (got < n) {
        changed_ = true;
        for (std::size_t r = got; r < n; ++r) {
            times_[r] = got ? times_[got - 1] : b.rawLast;
            for (std::size_t c = 0; c < columns_; ++c)
                d.v[r * columns_ + c] =
                    got ? d.v[(got - 1) * columns_ + c] : levels_[0][block * columns_ + c].lo;
        }
    }
    // Goes on from the held end of the block before, so that block need not be read.
    double held = block > 0 ? blocks_[block - 1].last : -INFINITY;
    std::size_t i = 0;
    while (i < n) {
        std::size_t k = i + 1;
        if (bySecond_)
            while (k < n && times_[k] == times_[i])
                ++k;
        // The rows of one second: the first and the last second of the block may lie partly in
        // the blocks beside it.
        std::size_t before = 0, count = k - i;
        // A second that fills the whole block also takes this branch; firstCount already covers
        // all its rows, in other blocks too.
        if (bySecond_ && i == 0) {
            before = b.before;
            count = b.firstCount;
        } else if (bySecond_ && k == n) {
            count = b.lastCount;
        }
        for (std::size_t r = i; r < k; ++r) {
            // The same arithmetic as in closeSecond. The two must stay alike, as the results are
            // compared for equality below.
            const double raw =
                bySecond_ ? times_[i] + static_cast<double>(before + r - i) / static_cast<double>(count)
                          : times_[r];
            const double x = raw + shift_;
            held = x >= held ? x : held;
            d.x[r] = held;
        }
        i = k;
    }
    if (n > 0 && (d.x.front() != b.first || d.x.back() != b.last))
        changed_ = true;
    return d;
}

// The first and last row of a block are answered from its summary, without reading it back.
double RunData::timeOf(std::size_t row) const {
    const std::size_t block = row / block_;
    if (row == block * block_)
        return blocks_[block].first;
    if (row + 1 == blockEnd(block))
        return blocks_[block].last;
    return decoded(block).x[row - block * block_];
}

std::int16_t RunData::valueOf(std::size_t column, std::size_t row) const {
    const std::size_t block = row / block_;
    const MinMax& m = levels_[0][block * columns_ + column];
    // With smallest and largest equal, every row of the block has this value and nothing is read.
    if (m.lo == m.hi)
        return m.lo;
    return decoded(block).v[(row - block * block_) * columns_ + column];
}

std::size_t RunData::findRow(double t, bool strict) const {
    auto after = [&](double x) { return strict ? x > t : x >= t; };
    // The first block whose last row is at or after t holds the row.
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (after(blocks_[mid].last))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == blocks_.size())
        return rows_;
    // The search stops at the block's first row when that one already qualifies, again without a
    // read.
    if (after(blocks_[lo].first))
        return lo * block_;
    const std::vector<double>& x = decoded(lo).x;
    const auto at =
        strict ? std::upper_bound(x.begin(), x.end(), t) : std::lower_bound(x.begin(), x.end(), t);
    return lo * block_ + static_cast<std::size_t>(at - x.begin());
}

std::size_t RunData::lowerRow(double t) const {
    return findRow(t, false);
}

std::size_t RunData::upperRow(double t) const {
    return findRow(t, true);
}

bool RunData::rangeMinMax(std::size_t column, std::size_t from, std::size_t to, int* lo, int* hi) const {
    to = std::min(to, rows_);
    if (column >= columns_ || from >= to)
        return false;
    // Starts reversed, so the first value met replaces both.
    int l = INT16_MAX, h = INT16_MIN;
    auto rowsOf = [&](std::size_t block, std::size_t a, std::size_t b) {
        const Decoded& d = decoded(block);
        for (std::size_t r = a; r < b; ++r) {
            const int v = d.v[(r - block * block_) * columns_ + column];
            l = std::min(l, v);
            h = std::max(h, v);
        }
    };
    // Blocks [first, end) whole from the pyramid; a block the range cuts from its rows.
    std::size_t first = from / block_, end = (to - 1) / block_ + 1;
    // With 4 rows per block and rows [6, 26), rows 6 and 7 are read from block 1 and rows 24 and
    // 25 from block 6; blocks 2 to 5 come from the pyramid.
    if (from != first * block_) {
        rowsOf(first, from, std::min(to, blockEnd(first)));
        ++first;
    }
    // When the range lay within the first block, first now equals end and nothing is left.
    // blockEnd lets a short last block of the run count as whole.
    if (first < end && to != blockEnd(end - 1)) {
        rowsOf(end - 1, (end - 1) * block_, to);
        --end;
    }
    // The widest entry that starts at a and ends within the range.
    const std::size_t levels = levels_.size();
    std::size_t level = 0, a = first;
    while (a < end) {
        // Goes up while a is a multiple of the next width and that entry still ends in the range.
        // For blocks 2 to 5, a = 2 takes the pair 2 and 3, then a = 4 the pair 4 and 5.
        while (level + 1 < levels && (a & ((std::size_t{2} << level) - 1)) == 0 &&
               a + (std::size_t{2} << level) <= end)
            ++level;
        // Near the end of the range the entries have to get narrower again.
        while (level > 0 && a + (std::size_t{1} << level) > end)
            --level;
        const MinMax& m = levels_[level][(a >> level) * columns_ + column];
        l = std::min<int>(l, m.lo);
        h = std::max<int>(h, m.hi);
        a += std::size_t{1} << level;
    }
    *lo = l;
    *hi = h;
    return true;
}

const RunData::Columns& RunData::pixelColumns(double from, double to, int count) const {
    // Any other view overwrites the same store, so a reference from an earlier call then shows the
    // new view.
    if (count == shownCount_ && from == shownFrom_ && to == shownTo_)
        return columnsShown_;
    shownFrom_ = from;
    shownTo_ = to;
    shownCount_ = count;
    Columns& c = columnsShown_;
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    c.edges.assign(n + 1, 0);
    c.lo.assign(n * columns_, 0);
    c.hi.assign(n * columns_, 0);
    c.first.assign(n * columns_, 0);
    c.last.assign(n * columns_, 0);
    const std::size_t first = lowerRow(from);
    // Keeps end from falling below first when to lies before from.
    const std::size_t end = std::max(first, upperRow(to));
    const double perColumn = (to - from) / std::max(count, 1);
    c.edges[0] = first;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t a = c.edges[k];
        // Each edge closes one column and opens the next, so no row is counted twice. For times 0
        // to 10 in 5 columns, column 1 holds times from 2 up to but not including 4, and the last
        // column includes 10. Once the rows are used up no more searches are made.
        const std::size_t b =
            k + 1 == n || a >= end
                ? end
                : std::clamp(lowerRow(from + static_cast<double>(k + 1) * perColumn), a, end);
        c.edges[k + 1] = b;
        // A column without rows keeps zeros, which are not values of the run; equal edges tell it
        // apart.
        if (a == b)
            continue;
        for (std::size_t col = 0; col < columns_; ++col) {
            int lo = 0, hi = 0;
            rangeMinMax(col, a, b, &lo, &hi);
            c.lo[k * columns_ + col] = static_cast<std::int16_t>(lo);
            c.hi[k * columns_ + col] = static_cast<std::int16_t>(hi);
            c.first[k * columns_ + col] = valueOf(col, a);
            c.last[k * columns_ + col] = valueOf(col, b - 1);
        }
    }
    return c;
}

// Counts capacity rather than size, since that is the memory really held. The last view and the
// times buffer are left out.
std::size_t RunData::memoryBytes() const {
    std::size_t bytes = blocks_.capacity() * sizeof(Block) + cache_.capacity() * sizeof(Decoded);
    for (const std::vector<MinMax>& level : levels_)
        bytes += level.capacity() * sizeof(MinMax);
    for (const Decoded& d : cache_)
        bytes += d.x.capacity() * sizeof(double) + d.v.capacity() * sizeof(std::int16_t);
    return bytes;
}

} // namespace rt
