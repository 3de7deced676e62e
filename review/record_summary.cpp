#include "review/record_summary.h"

#include "review/record_parse.h"
#include "runtime/core/parallel.h"
#include "runtime/files/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Each piece is read in blocks of this size, behind the unfinished line of the block before.
constexpr std::size_t BLOCK = 256u << 10;
// More threads than this gain nothing on a file the system holds in memory (reading it becomes
// the limit), and each costs a block and a count of every delta C value.
constexpr int MOST_WORKERS = 8;
// A file is cut into pieces of about this size, and into at least a few per thread so that the
// threads end together.
constexpr long long PIECE_BYTES = 16ll << 20;
constexpr int PIECES_PER_WORKER = 4;
constexpr std::size_t DELTA_C_VALUES = 65536;

// Rows out of tolerance one after another: how many, and the times of the first and the last.
struct Stretch {
    std::size_t length = 0;
    std::int64_t from = 0, to = 0;
};

// What a piece of the file leaves that depends on the order of the rows; the rest (extremes,
// sums, the count of every delta C value) does not, and is kept per thread.
struct Piece {
    long long from = 0, to = 0; // the lines that begin in [from, to) are this piece's
    bool failed = false;
    std::size_t rows = 0;
    std::int64_t firstTime = 0, lastTime = 0; // seconds since 1970-01-01 of the clock time written
    std::size_t out = 0;
    std::int64_t lastOutTime = 0;
    bool beforeFirstIn = true; // no row within the tolerance yet
    Stretch leading;           // the stretch the piece begins with (all of it when beforeFirstIn)
    Stretch longest;           // the first longest stretch after the leading one
    Stretch current;           // the stretch going on at the piece's end
};

struct Totals {
    long long damaged = 0;
    std::array<int, 16> lo{}, hi{};
    std::array<long long, 16> sum{};
    std::vector<std::uint32_t> deltaC; // count of every delta C value, when the file has its column
    std::vector<char> buffer;          // the thread's blocks of the file
    Totals() {
        lo.fill(INT_MAX);
        hi.fill(INT_MIN);
    }
};

struct Scan {
    const char* path;
    long long dataStart;
    std::size_t columns;
    int deltaCColumn;
    std::optional<int> tolerance;

    void row(Piece& p, Totals& t, const std::int16_t* v, std::int64_t time) const {
        if (p.rows++ == 0)
            p.firstTime = time;
        p.lastTime = time;
        for (std::size_t c = 0; c < columns; ++c) {
            t.lo[c] = std::min<int>(t.lo[c], v[c]);
            t.hi[c] = std::max<int>(t.hi[c], v[c]);
            t.sum[c] += v[c];
        }
        if (deltaCColumn < 0)
            return;
        const int dc = v[deltaCColumn];
        ++t.deltaC[static_cast<std::size_t>(dc + 32768)];
        if (!tolerance)
            return;
        if (!OutOfTolerance(dc, *tolerance)) {
            p.beforeFirstIn = false;
            p.current.length = 0;
            return;
        }
        ++p.out;
        p.lastOutTime = time;
        if (p.current.length++ == 0)
            p.current.from = time;
        p.current.to = time;
        if (p.beforeFirstIn)
            p.leading = p.current;
        else if (p.current.length > p.longest.length)
            p.longest = p.current;
    }

    void line(Piece& p, Totals& t, const char* begin, const char* end) const {
        std::int16_t values[16] = {};
        std::int64_t day = 0;
        int second = 0;
        if (ParseRecordRow(begin, end, columns, values, &day, &second))
            row(p, t, values, day * 86400 + second);
        else
            ++t.damaged;
    }

    // Every line that begins in the piece: the one it cuts at its start belongs to the piece
    // before, the one it cuts at its end is read on to its line end.
    void piece(Piece& p, Totals& t) const {
        RecordFile file(OpenSystemFile(path, "rb"));
        if (!file) {
            p.failed = true;
            return;
        }
        std::FILE* f = file.get();
        bool skipFirst = false;
        if (p.from > dataStart) {
            if (!SeekSystemFile(f, p.from - 1)) {
                p.failed = true;
                return;
            }
            const int before = std::fgetc(f);
            if (before == EOF)
                return;
            skipFirst = before != '\n';
        } else if (!SeekSystemFile(f, p.from)) {
            p.failed = true;
            return;
        }
        RecordLineCursor at;
        at.base = p.from;
        const RecordLines read = StreamRecordLines(
            f, t.buffer, at, BLOCK,
            [&](const char* begin, const char* end, long long offset) {
                if (offset >= p.to)
                    return false; // the next piece's
                if (skipFirst)
                    skipFirst = false;
                else
                    line(p, t, begin, end);
                return true;
            },
            [&] {
                // The cursor still stands at that line's beginning.
                if (!skipFirst && at.base + static_cast<long long>(at.start) < p.to)
                    ++t.damaged;
                skipFirst = false;
            },
            [](long long) { return true; });
        if (read == RecordLines::ReadFailed)
            p.failed = true;
    }
};

// "MM-DD-YYYY HH:MM:SS" of a time in seconds since 1970-01-01.
// The pieces' stretches out of tolerance joined in file order, as one pass over all rows would
// find them: the first longest stretch wins, and a stretch may run on over any number of pieces.
void JoinStretches(const std::vector<Piece>& pieces, RunStatistics& s) {
    Stretch current, longest;
    for (const Piece& p : pieces) {
        if (p.rows == 0)
            continue;
        if (p.leading.length > 0) {
            if (current.length == 0)
                current.from = p.leading.from;
            current.length += p.leading.length;
            current.to = p.leading.to;
            if (current.length > longest.length)
                longest = current;
        }
        if (p.beforeFirstIn)
            continue; // every row of the piece was out: the stretch goes on
        if (p.longest.length > longest.length)
            longest = p.longest;
        current = p.current;
    }
    s.longestOutRun = longest.length;
    if (longest.length) {
        s.longestOutFrom = ClockText(0, longest.from);
        s.longestOutTo = ClockText(0, longest.to);
    }
}

RunStatistics Join(const Scan& scan, const RecordHeader& header, const std::vector<Piece>& pieces,
                   const std::vector<Totals>& totals) {
    RunStatistics s;
    Totals all;
    all.deltaC.assign(scan.deltaCColumn >= 0 ? DELTA_C_VALUES : 0, 0);
    for (const Totals& t : totals) {
        all.damaged += t.damaged;
        for (std::size_t c = 0; c < scan.columns; ++c) {
            all.lo[c] = std::min(all.lo[c], t.lo[c]);
            all.hi[c] = std::max(all.hi[c], t.hi[c]);
            all.sum[c] += t.sum[c];
        }
        for (std::size_t i = 0; i < t.deltaC.size(); ++i)
            all.deltaC[i] += t.deltaC[i];
    }
    const Piece* first = nullptr;
    const Piece* last = nullptr;
    std::size_t rows = 0, out = 0;
    for (const Piece& p : pieces) {
        rows += p.rows;
        out += p.out;
        if (p.rows && !first)
            first = &p;
        if (p.rows)
            last = &p;
    }
    s.rows = rows;
    s.damagedRows = all.damaged;
    for (std::size_t c = 0; c < scan.columns; ++c) {
        ColumnStatistics col;
        col.title = header.columns[c];
        if (rows) {
            col.min = static_cast<std::int16_t>(all.lo[c]);
            col.max = static_cast<std::int16_t>(all.hi[c]);
            col.mean = static_cast<double>(all.sum[c]) / static_cast<double>(rows);
        }
        s.columns.push_back(col);
    }
    if (rows == 0)
        return s;
    s.first = ClockText(0, first->firstTime);
    s.last = ClockText(0, last->lastTime);
    s.durationSeconds = last->lastTime - first->firstTime;
    if (scan.deltaCColumn < 0)
        return s;
    const ColumnStatistics& col = s.columns[static_cast<std::size_t>(scan.deltaCColumn)];
    s.hasDeltaC = true;
    s.deltaCMin = col.min;
    s.deltaCMax = col.max;
    s.deltaCMean = col.mean;
    const std::size_t rank = (rows * 95 + 99) / 100; // ceil(0.95 * rows), at least 1
    std::size_t seen = 0;
    for (std::size_t i = 0; i < all.deltaC.size(); ++i) {
        seen += all.deltaC[i];
        if (seen >= rank) {
            s.deltaCP95 = static_cast<std::int16_t>(static_cast<int>(i) - 32768);
            break;
        }
    }
    if (!scan.tolerance)
        return s;
    s.hasTolerance = true;
    s.tolerance = *scan.tolerance;
    s.outOfTolerance = out;
    JoinStretches(pieces, s);
    s.outShare = 100.0 * static_cast<double>(out) / static_cast<double>(rows);
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p)
        if (p->out) {
            s.lastOut = ClockText(0, p->lastOutTime);
            break;
        }
    return s;
}
} // namespace

RecordReadResult SummariseRecordFile(const char* path, const ToleranceForHeader& tolerance,
                                     RecordHeader& header, RunStatistics& stats, std::string& why,
                                     SummaryReading reading) {
    header = RecordHeader{};
    stats = RunStatistics{};
    std::size_t headerBytes = 0;
    long long total = 0;
    {
        OpenedRecordFile opened;
        const RecordReadResult found = OpenRecordFile(path, header, opened, why);
        if (found != RecordReadResult::Ok)
            return found;
        headerBytes = opened.headerBytes;
        total = opened.size;
    }
    // The last piece reads on to the end of the file, however long it has grown meanwhile.
    const std::optional<int> judged = tolerance ? tolerance(header) : std::nullopt;
    const RecordReadResult result = SummariseRecordRange(path, header, static_cast<long long>(headerBytes),
                                                         total, LLONG_MAX, judged, stats, reading);
    if (result != RecordReadResult::Ok) {
        header = RecordHeader{};
        why = "It can not be read.";
    }
    return result;
}

RecordReadResult SummariseRecordRange(const char* path, const RecordHeader& header, long long from,
                                      long long to, long long lastTo, std::optional<int> tolerance,
                                      RunStatistics& stats, SummaryReading reading) {
    stats = RunStatistics{};
    const long long total = to;
    Scan scan{path, from, header.columns.size(), -1, tolerance};
    for (std::size_t c = 0; c < header.dataWords.size(); ++c)
        if (header.dataWords[c] == 7 && scan.deltaCColumn < 0)
            scan.deltaCColumn = static_cast<int>(c);
    const int workers = reading.workers > 0 ? reading.workers : std::min(ProcessorCount(), MOST_WORKERS);
    const long long data = std::max(0ll, total - scan.dataStart);
    long long wanted =
        std::max<long long>(data / PIECE_BYTES, static_cast<long long>(workers) * PIECES_PER_WORKER);
    // A small file is one piece: opening it once per thread would cost more than reading it.
    wanted = std::min(wanted, data / static_cast<long long>(BLOCK));
    if (reading.pieceBytes > 0)
        wanted = data / reading.pieceBytes;
    const int count = static_cast<int>(std::clamp<long long>(wanted, 1, 1 << 20));
    std::vector<Piece> pieces(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Piece& p = pieces[static_cast<std::size_t>(i)];
        p.from = scan.dataStart + data * i / count;
        p.to = i + 1 == count ? lastTo : scan.dataStart + data * (i + 1) / count;
    }
    std::vector<Totals> totals(static_cast<std::size_t>(workers));
    for (Totals& t : totals)
        t.deltaC.assign(scan.deltaCColumn >= 0 ? DELTA_C_VALUES : 0, 0);
    RunInParallel(count, workers, [&](int part, int worker) {
        scan.piece(pieces[static_cast<std::size_t>(part)], totals[static_cast<std::size_t>(worker)]);
    });
    if (std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.failed; }))
        return RecordReadResult::CannotOpen;
    stats = Join(scan, header, pieces, totals);
    return RecordReadResult::Ok;
}
