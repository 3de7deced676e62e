#pragma once
// The rows of a recorded run as a whole-run chart draws them, in memory that does not grow with the
// run: the rows stay where they are (a file), and this keeps, per block of rows, where the block
// begins there, the times of its first and last row, and per column a pyramid of the smallest and
// largest value over blocks of 1, 2, 4, ... blocks. A chart finds the rows of a pixel column in the
// pyramid and reads back only the blocks a column's edge falls into (a few of them kept).
//
// Times are those the chart draws by. Rows given by their clock second are spread evenly over it
// (row i of n in second s at s + i / n); rows given by their time keep it. A time smaller than the
// one before is held at that one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace rt {

// Reads `count` rows that begin at `position` (as given to RunData::addRow for a block's first
// row): per row its clock second or time, as it was given to addRow, and the values of every column
// (values[row * columns + column]). Returns the rows read; fewer only when the rows are no longer
// there.
using RunRowReader = std::function<std::size_t(std::uint64_t position, std::size_t count, double* times,
                                               std::int16_t* values)>;

class RunData {
  public:
    // Rows per block to begin a run of about maxRows rows with: a power of two. However many rows
    // come, the blocks take a bounded room: when they grow too many, pairs of them become one.
    static std::size_t BlockRowsFor(std::uint64_t maxRows);

    // bySecond: rows are given by their clock second (spread over it), else by their time.
    // blockRows: the rows per block to begin with (a power of two). mostBlocks: pairs of blocks
    // become one when there are this many (0: the room's own count; a test keeps every row).
    RunData(std::size_t columns, std::size_t blockRows, bool bySecond, std::size_t mostBlocks = 0);

    // ---- building, row by row in the run's order ----
    // time: the row's clock second (seconds since any fixed midnight, a whole number) or its time;
    // position: where the row begins, kept for the first row of each block.
    void addRow(double time, const std::int16_t* values, std::uint64_t position);
    // After the last row: the pyramid is completed and the rows are read back through reader.
    void finish(RunRowReader reader);
    // Every time moved by shift (added before holding, as a chart of several runs lays them out).
    void shiftTimes(double shift);

    // ---- what a chart asks ----
    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    std::size_t blockRows() const { return block_; }
    double firstTime() const;
    double lastTime() const;
    // The time of a row and a row's value (read back when the row is inside a block).
    double timeOf(std::size_t row) const;
    std::int16_t valueOf(std::size_t column, std::size_t row) const;
    // The first row whose time is >= t (lowerRow) or > t (upperRow); rows() when none.
    std::size_t lowerRow(double t) const;
    std::size_t upperRow(double t) const;
    // The smallest and largest value of a column over rows [from, to); false when empty.
    bool rangeMinMax(std::size_t column, std::size_t from, std::size_t to, int* lo, int* hi) const;
    // The rows of each of count pixel columns over the times [from, to] and their figures per
    // column of the run, as a chart draws them: column k holds rows [edges[k], edges[k + 1]) (the
    // rows before the time from + (k + 1) * (to - from) / count; the last one up to to, included).
    // Kept for the last view asked for, which the charts of one run share.
    struct Columns {
        std::vector<std::size_t> edges;        // count + 1
        std::vector<std::int16_t> lo, hi;      // [k * columns + c], for columns with rows
        std::vector<std::int16_t> first, last; // the values of each column's first and last row
    };
    const Columns& pixelColumns(double from, double to, int count) const;
    // Where the block holding row r begins, and row r's place in it.
    std::uint64_t blockPosition(std::size_t row) const { return blocks_[row / block_].position; }
    // The bytes this holds (blocks, pyramid, the blocks read back kept).
    std::size_t memoryBytes() const;
    // Blocks read back so far (for tests and benchmarks).
    std::size_t blocksRead() const { return blocksRead_; }
    // Whether a block read back did not hold the rows it held when the run was taken in (the file
    // was written again meanwhile): what is drawn from then on is no longer those rows.
    bool rowsChanged() const { return changed_; }

  private:
    struct Block {
        std::uint64_t position = 0;
        double rawFirst = 0, rawLast = 0; // the first and the largest time of its rows, unheld
        double first = 0, last = 0;       // the held times of its first and last row
        // The clock second the block begins in: how many of its rows lie in blocks before, and how
        // many it has; likewise the number of rows of the second it ends in.
        std::uint32_t before = 0, firstCount = 0, lastCount = 0;
    };
    struct MinMax {
        std::int16_t lo, hi;
    };
    static std::vector<MinMax> pairsOf(const std::vector<MinMax>& level, std::size_t columns);
    // A block read back: its rows' times and values.
    struct Decoded {
        std::size_t block = std::numeric_limits<std::size_t>::max();
        std::vector<double> x;
        std::vector<std::int16_t> v; // v[row * columns + column]
    };

    void closeSecond(bool atEnd);
    // Pairs of blocks become one (the rows per block double).
    void mergeBlocks();
    const Decoded& decoded(std::size_t block) const;
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t blockEnd(std::size_t block) const { return std::min(rows_, (block + 1) * block_); }
    // The first row in [0, rows) whose time is >= t (strict: > t).
    std::size_t findRow(double t, bool strict) const;

    std::size_t columns_, block_, mostBlocks_;
    std::size_t rows_ = 0;
    std::vector<Block> blocks_;
    // levels_[0][b * columns + c]: column c over block b; levels_[k]: over 2^k blocks.
    std::vector<std::vector<MinMax>> levels_;
    bool bySecond_;
    double shift_ = 0;
    // While building: the clock second going on and its first row.
    double second_ = 0;
    std::size_t secondFrom_ = 0;

    RunRowReader reader_;
    mutable std::vector<Decoded> cache_; // direct-mapped by block number
    mutable std::vector<double> times_;
    mutable std::size_t blocksRead_ = 0;
    mutable bool changed_ = false;
    mutable Columns columnsShown_;
    mutable double shownFrom_ = 0, shownTo_ = 0;
    mutable int shownCount_ = -1;
};

} // namespace rt
