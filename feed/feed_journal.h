#pragma once
// The feed's durable queue: every message is written to a journal in the program directory as it
// is queued (so a killed station loses nothing that was queued), the journal is synced to the disk
// once per work cycle of the feed's thread (so a power loss loses at most one cycle), and the
// messages the broker has confirmed are trimmed from it. What waits is read back from the files,
// so memory stays flat however much waits.
//
// The segment being written is mapped into memory: a message is copied into the system's cache of
// the file, with no system call per message. Once the writer has moved on to the next segment and
// the old one is on the disk, its mapping goes and what is left of it is read from the file.
//
// The journal is a folder of segment files "NNNNNNNN.jnl" and a state file. A segment holds
// records one after the other: a 24-byte head (mark, payload length, sequence number, topic kind,
// sensor, form, check sum of the rest) and the payload. A record cut off by a kill or a power loss
// fails its check and ends what is read of that segment. The check of a record takes in the number
// of its segment: a segment the broker has confirmed whole is not deleted but kept, as
// "spare-NNNNNNNN.jnl" (its last number), and made the next segment when the writer needs one, so
// that a busy station writes into blocks and cached pages the file already has (a new file costs
// fresh pages, blocks to allocate at every sync and the deletion of the old one). What it held
// before fails its check under its new number; numbers are never given twice, the spare's own
// number counting too. The state file holds, twice over (written
// alternately, each with its own check), the last confirmed sequence number and the next one to
// give; a run that started and has not stopped is kept in the file "run" beside them.
//
// One writer thread (the station's) appends; one reader thread (the feed's) reads, confirms, syncs
// and trims.
#include "feed/feed_internal.h"
#include "runtime/sys/sys.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace feed_detail {

struct JournalEntry {
    TopicKind kind = TOPIC_RUN;
    std::uint8_t sensor = 0; // 0..7
    std::uint64_t seq = 0;
    // Where the record ends: confirming this entry confirms everything up to here.
    std::uint64_t segment = 0;
    std::int64_t end = 0;
    std::int64_t start = 0;
    const char* payload = nullptr; // into the reader's buffer, valid until the next read
    std::size_t length = 0;
};

// The run that started and did not stop, as its start named it.
struct JournalRun {
    std::string runId;
    std::array<bool, 8> inRun{};
    std::array<std::string, 8> files{}; // Latin-1, as the station has them
};

class Journal {
  public:
    static constexpr std::size_t HEAD = 24;
    // The longest payload a record may hold.
    static constexpr std::size_t MAX_PAYLOAD = 60 * 1024; // well within the smallest segment

    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens the journal in `dir` (made when missing) with at most `limitBytes` on the disk, checks
    // the last segment (a cut-off record at its end is cut away) and starts a new segment for what
    // comes. false with `error` when the folder or a file cannot be used.
    bool open(const std::filesystem::path& dir, std::uint64_t limitBytes, std::string& error);
    void close();

    // ---- the writer ----
    enum class Append { Written, Full, Failed };
    // The next sequence number: every message queued takes one, also one the full journal drops,
    // so a consumer sees the gap.
    std::uint64_t takeSeq() {
        nextSeqSeen_.store(nextSeq_ + 1, std::memory_order_relaxed);
        return nextSeq_++;
    }
    Append append(TopicKind kind, int sensor, std::uint64_t seq, const char* payload, std::size_t length);
    // The run that began (written and synced at once) and its end.
    void runStarted(const JournalRun& run);
    void runEnded();
    // What the previous start left: a run that did not end.
    bool leftRun(JournalRun& run) const;
    void forgetLeftRun() { leftRun_.reset(); }

    // ---- the reader ----
    // Reads the next records after the read position, up to `maxCount` records or `maxBytes` of
    // payload (at least one record when one is there). The entries point into a buffer of the
    // journal's that stays valid until the next call.
    std::size_t read(std::vector<JournalEntry>& out, std::size_t maxCount, std::size_t maxBytes);
    // Everything up to the end of `entry` is confirmed by the broker.
    void confirm(const JournalEntry& entry);
    // Reading goes back to `entry`: it was read but not taken (the connection went meanwhile).
    void unread(const JournalEntry& entry);
    // Something was written since the last cycle.
    bool unsynced() const { return written_.load() != syncedWritten_; }
    // Records the confirmed position, removes segments that are wholly confirmed and, when `sync`,
    // syncs what was written since the last sync to the disk. Once per work cycle.
    void cycle(bool sync = true);

    // Messages written and not yet confirmed, and bytes on the disk.
    long long waiting() const { return written_.load() - confirmedCount_.load(); }
    std::uint64_t diskBytes() const { return diskBytes_.load(); }

  private:
    struct Segment {
        std::uint64_t number = 0;
        SysFile file;
        std::atomic<std::int64_t> end{0}; // bytes written and handed to the system
        std::atomic<bool> sealed{false};  // the writer has moved on to a newer segment
        std::int64_t synced = 0;          // the reader's: bytes synced to the disk
        // While it is written and until it is synced whole; unmapped by the reader's thread.
        SysMapping view;
        std::uint64_t diskSize = 0; // what diskBytes_ counts for it
        bool reusable = false;      // made at the segment size by this journal: may become the spare
        std::int64_t prepared = 0;  // the reader's: bytes made ready for the writer
        std::int64_t released = 0;  // the reader's: bytes taken out of the mapping's page tables
    };
    std::filesystem::path segmentPath(std::uint64_t number) const;
    std::filesystem::path sparePath(std::uint64_t number) const;
    Segment* newSegment(std::uint64_t number, std::string& error);
    // The spare made the segment `number`, mapped for the writer; nullptr when there is none or it
    // cannot be used (then it is gone from the disk).
    Segment* reuseSpare(std::uint64_t number);
    bool hasSpare();
    bool rollOver();
    void writeState(bool sync);
    void readState();
    Segment* segmentAfter(std::uint64_t number);

    std::filesystem::path dir_;
    std::uint64_t limit_ = 0;
    std::uint64_t segmentLimit_ = 0;

    std::mutex mutex_; // guards segments_ (added by the writer, removed by the reader)
    std::deque<std::unique_ptr<Segment>> segments_;
    std::unique_ptr<Segment> spare_; // a confirmed segment kept for reuse, its file open, not mapped
    std::atomic<std::uint64_t> diskBytes_{0};
    std::atomic<long long> written_{0};        // records written and not confirmed at open, + appended
    std::atomic<long long> confirmedCount_{0}; // of those, confirmed

    // The writer's.
    Segment* writeSegment_ = nullptr;
    std::uint64_t nextSeq_ = 1;
    bool full_ = false;
    // A segment file made or renamed since the last sync: the folder is synced with the next one.
    std::atomic<bool> namesChanged_{false};

    // The reader's.
    Segment* readSegment_ = nullptr;
    std::int64_t readOffset_ = 0;
    std::vector<char> buffer_;
    std::uint64_t confirmedSegment_ = 0;
    std::int64_t confirmedEnd_ = 0;
    std::uint64_t confirmedSeq_ = 0;
    std::uint64_t stateSeq_ = 0;  // confirmedSeq_ as the state file has it
    std::uint64_t stateNext_ = 0; // the next number as the state file has it
    std::uint64_t stateCounter_ = 0;
    long long syncedWritten_ = 0;
    SysFile state_;
    std::atomic<std::uint64_t> nextSeqSeen_{1}; // the writer's nextSeq_, for the state file

    std::unique_ptr<JournalRun> leftRun_;
};
} // namespace feed_detail
