// The feed's journal: see feed_journal.h for what it keeps and how.
#include "feed/feed_journal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace feed_detail {
namespace {
namespace fs = std::filesystem;

constexpr std::uint32_t RECORD_MARK = 0x4A52464Eu; // "NFRJ" as the bytes lie on the disk
constexpr std::uint32_t STATE_MARK = 0x54535246u;
constexpr std::size_t STATE_SLOT = 40;
// Segments are trimmed whole; small against the limit so that what is confirmed leaves the disk
// soon, large enough that a busy station opens a new file seldom. A fresh segment's pages cost
// about twice what the spare's cached pages do, so the smaller it is, the sooner a new journal
// writes into pages it has used: 2 MB is a second of the fullest rate, and a new file every second
// costs less than the fresh pages of a larger one (8 MB: about 0.3 us more a message over the
// first 20 MB).
constexpr std::uint64_t LARGEST_SEGMENT = 2u << 20; // two mapped at most: 4 MB
constexpr std::uint64_t SMALLEST_SEGMENT = 64u << 10;
// How far ahead of the writer the mapped segment's pages are made ready.
constexpr std::size_t PREPARE_AHEAD = 256u << 10;
// The reader's buffer: a cycle's records at the fullest rate many times over.
constexpr std::size_t READ_BUFFER = 2u << 20;

void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(v >> (8 * i));
}
void put64(char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint64_t get64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// A check sum that finds a record cut off or left half-written, eight bytes at a time: it is made
// for every message on the station's thread.
std::uint64_t checkOf(const char* p, std::size_t n, std::uint64_t h) {
    constexpr std::uint64_t prime = 0x100000001B3ull;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * prime;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    while (n > 0) {
        h = (h ^ static_cast<unsigned char>(*p++)) * prime;
        --n;
    }
    return h ^ (h >> 32);
}

// Eight digits at `at` followed by ".jnl" and nothing else.
bool segmentNameDigits(const std::string& name, std::size_t at, std::uint64_t& number) {
    if (name.size() != at + 12 || name.compare(at + 8, 4, ".jnl") != 0)
        return false;
    number = 0;
    for (std::size_t i = at; i < at + 8; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return true;
}

bool segmentName(const fs::path& p, std::uint64_t& number) {
    return segmentNameDigits(p.filename().string(), 0, number);
}

// The form of a record (head byte 18): 1 when its check takes in its segment's number. Records of
// form 0 were written before segments were reused and are read as they are.
constexpr char FORM_NUMBERED = 1;

std::uint32_t recordCheck(const char* head, const char* payload, std::size_t length, std::uint64_t segment) {
    // Over the head's length, sequence number, kind, sensor and form (bytes 4 to 19) and the
    // payload; a record left in a reused file from its earlier life has another segment's number.
    std::uint64_t seed = 0xCBF29CE484222325ull;
    if (head[18] == FORM_NUMBERED)
        seed ^= (segment % 100000000ull + 1) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(checkOf(payload, length, checkOf(head + 4, 16, seed)));
}

// What the bytes at head hold, `have` of them there: a whole record (its payload's length in
// *length), the beginning of one, or no record. `check` judges the whole record by its check sum,
// which a record read from the disk needs.
enum class RecordLook { Whole, Partial, Damaged };
RecordLook lookAtRecord(const char* head, std::size_t have, std::uint64_t segment, bool check,
                        std::uint32_t* length) {
    if (have < Journal::HEAD)
        return RecordLook::Partial;
    *length = get32(head + 4);
    if (get32(head) != RECORD_MARK || *length > Journal::MAX_PAYLOAD)
        return RecordLook::Damaged;
    if (have < Journal::HEAD + *length)
        return RecordLook::Partial;
    if (check && get32(head + 20) != recordCheck(head, head + Journal::HEAD, *length, segment))
        return RecordLook::Damaged;
    return RecordLook::Whole;
}

// A spare segment's name: "spare-NNNNNNNN.jnl", the number it had last.
bool spareName(const fs::path& p, std::uint64_t& number) {
    const std::string name = p.filename().string();
    return name.size() == 18 && name.compare(0, 6, "spare-") == 0 && segmentNameDigits(name, 6, number);
}

// A small file written whole and put in place of the old one, synced on the way.
bool writeWhole(const fs::path& path, const std::string& text) {
    const fs::path fresh = fs::path(path).concat(".new");
    SysFile f;
    if (!SysFileOpen(f, fresh, true))
        return false;
    const bool ok = SysFileTruncate(f, 0) && SysFileWriteAt(f, 0, text.data(), text.size()) && SysFileSync(f);
    SysFileClose(f);
    std::error_code ec;
    if (ok)
        fs::rename(fresh, path, ec);
    if (ok && !ec)
        SysDirSync(path.parent_path());
    return ok && !ec;
}

bool readWhole(const fs::path& path, std::string& text) {
    SysFile f;
    if (!SysFileOpen(f, path, false))
        return false;
    const long long size = SysFileSize(f);
    bool ok = size >= 0 && size < (1 << 20);
    if (ok) {
        text.resize(static_cast<std::size_t>(size));
        ok = SysFileReadAt(f, 0, text.data(), text.size()) == size;
    }
    SysFileClose(f);
    return ok;
}
} // namespace

Journal::~Journal() {
    close();
}

fs::path Journal::segmentPath(std::uint64_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "%08llu.jnl", static_cast<unsigned long long>(number % 100000000ull));
    return dir_ / name;
}

fs::path Journal::sparePath(std::uint64_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "spare-%08llu.jnl",
                  static_cast<unsigned long long>(number % 100000000ull));
    return dir_ / name;
}

bool Journal::hasSpare() {
    std::lock_guard<std::mutex> lock(mutex_);
    return spare_ != nullptr;
}

Journal::Segment* Journal::reuseSpare(std::uint64_t number) {
    std::unique_ptr<Segment> s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s = std::move(spare_);
    }
    if (!s)
        return nullptr;
    std::error_code ec;
    const fs::path was = sparePath(s->number);
    fs::rename(was, segmentPath(number), ec);
    if (ec || !SysFileMap(s->file, static_cast<std::size_t>(segmentLimit_), s->view)) {
        SysFileClose(s->file);
        fs::remove(ec ? was : segmentPath(number), ec);
        diskBytes_.fetch_sub(s->diskSize, std::memory_order_relaxed);
        return nullptr;
    }
    namesChanged_.store(true, std::memory_order_relaxed);
    s->number = number;
    s->end = 0;
    s->sealed = false;
    s->synced = 0;
    s->prepared = 0;
    s->released = 0;
    Segment* raw = s.get();
    std::lock_guard<std::mutex> lock(mutex_);
    segments_.push_back(std::move(s));
    return raw;
}

Journal::Segment* Journal::newSegment(std::uint64_t number, std::string& error) {
    auto s = std::make_unique<Segment>();
    s->number = number;
    if (!SysFileOpen(s->file, segmentPath(number), true) || !SysFileTruncate(s->file, 0) ||
        !SysFileMap(s->file, static_cast<std::size_t>(segmentLimit_), s->view)) {
        error = "the journal file " + segmentPath(number).string() + " cannot be written";
        SysUnmap(s->view);
        SysFileClose(s->file);
        std::error_code ec;
        fs::remove(segmentPath(number), ec);
        return nullptr;
    }
    namesChanged_.store(true, std::memory_order_relaxed);
    s->diskSize = segmentLimit_;
    s->reusable = true;
    diskBytes_.fetch_add(segmentLimit_, std::memory_order_relaxed);
    Segment* raw = s.get();
    std::lock_guard<std::mutex> lock(mutex_);
    segments_.push_back(std::move(s));
    return raw;
}

bool Journal::open(const fs::path& dir, std::uint64_t limitBytes, std::string& error) {
    close();
    dir_ = dir;
    limit_ = limitBytes;
    segmentLimit_ = std::clamp<std::uint64_t>(limitBytes / 8, SMALLEST_SEGMENT, LARGEST_SEGMENT);
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!fs::is_directory(dir_, ec)) {
        error = "the journal folder " + dir_.string() + " cannot be made";
        return false;
    }
    readState();

    std::vector<std::uint64_t> numbers;
    std::vector<std::uint64_t> spares;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        std::uint64_t n = 0;
        if (segmentName(it->path(), n))
            numbers.push_back(n);
        else if (spareName(it->path(), n))
            spares.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    std::sort(spares.begin(), spares.end());

    // Every record is checked once here: the waiting ones are counted, the sequence goes on after
    // the last one, and a record cut off at a segment's end (a kill or a power loss while it was
    // written) is cut away with whatever follows it in that segment.
    buffer_.assign(READ_BUFFER, '\0');
    std::uint64_t maxSeq = 0;
    long long waiting = 0;
    bool confirmedFound = false;
    for (std::uint64_t number : numbers) {
        auto s = std::make_unique<Segment>();
        s->number = number;
        if (!SysFileOpen(s->file, segmentPath(number), false))
            continue;
        const long long size = SysFileSize(s->file);
        std::int64_t offset = 0;
        std::size_t have = 0; // bytes in buffer_ from `offset` on
        while (offset < size) {
            const long long want = std::min<long long>(size - offset - static_cast<long long>(have),
                                                       static_cast<long long>(buffer_.size() - have));
            if (want > 0) {
                const long long n = SysFileReadAt(s->file, offset + static_cast<std::int64_t>(have),
                                                  buffer_.data() + have, static_cast<std::size_t>(want));
                if (n <= 0)
                    break;
                have += static_cast<std::size_t>(n);
            }
            std::size_t at = 0;
            bool bad = false;
            for (;;) {
                const char* head = buffer_.data() + at;
                std::uint32_t length = 0;
                const RecordLook look = lookAtRecord(head, have - at, number, true, &length);
                bad = look == RecordLook::Damaged;
                if (look != RecordLook::Whole)
                    break;
                const std::uint64_t seq = get64(head + 8);
                maxSeq = std::max(maxSeq, seq);
                at += HEAD + length;
                if (seq <= confirmedSeq_) {
                    confirmedFound = true;
                    confirmedSegment_ = number;
                    confirmedEnd_ = offset + static_cast<std::int64_t>(at);
                } else {
                    ++waiting;
                }
            }
            offset += static_cast<std::int64_t>(at);
            std::memmove(buffer_.data(), buffer_.data() + at, have - at);
            have -= at;
            if (bad || (at == 0 && (want <= 0 || offset + static_cast<long long>(have) >= size)))
                break; // a damaged record, or one cut off at the end
        }
        if (offset < size)
            SysFileTruncate(s->file, offset);
        if (offset == 0) {
            SysFileClose(s->file);
            fs::remove(segmentPath(number), ec);
            continue;
        }
        s->end = offset;
        s->synced = offset;
        s->sealed = true;
        s->diskSize = static_cast<std::uint64_t>(offset);
        diskBytes_ += static_cast<std::uint64_t>(offset);
        segments_.push_back(std::move(s));
    }
    written_ = waiting;
    syncedWritten_ = waiting;
    confirmedCount_ = 0;
    nextSeq_ = std::max({nextSeq_, maxSeq + 1, confirmedSeq_ + 1});
    nextSeqSeen_ = nextSeq_;
    if (!confirmedFound) {
        confirmedSegment_ = segments_.empty() ? 0 : segments_.front()->number;
        confirmedEnd_ = 0;
    }
    // The spare left by the last start is kept when it is of this journal's segment size. A number
    // once a spare's is not given again: the file may hold records checked under it.
    std::uint64_t next = numbers.empty() ? 1 : numbers.back() + 1;
    for (std::uint64_t n : spares) {
        next = std::max(next, n + 1);
        auto s = std::make_unique<Segment>();
        s->number = n;
        if (!spare_ && SysFileOpen(s->file, sparePath(n), false) &&
            SysFileSize(s->file) == static_cast<long long>(segmentLimit_)) {
            s->diskSize = segmentLimit_;
            s->reusable = true;
            diskBytes_ += segmentLimit_;
            spare_ = std::move(s);
        } else {
            SysFileClose(s->file);
            fs::remove(sparePath(n), ec);
        }
    }
    writeSegment_ = reuseSpare(next);
    if (!writeSegment_)
        writeSegment_ = newSegment(next, error);
    if (!writeSegment_) {
        close();
        return false;
    }
    // Reading begins after the last confirmed record.
    readSegment_ = nullptr;
    for (auto& s : segments_)
        if (s->number == confirmedSegment_)
            readSegment_ = s.get();
    readSegment_ = readSegment_ ? readSegment_ : segments_.front().get();
    readOffset_ = readSegment_->number == confirmedSegment_ ? confirmedEnd_ : 0;

    std::string run;
    if (readWhole(dir_ / "run", run)) {
        auto left = std::make_unique<JournalRun>();
        std::size_t at = run.find('\n');
        left->runId = run.substr(0, at);
        while (at != std::string::npos && at + 1 < run.size()) {
            const std::size_t next = run.find('\n', at + 1);
            const std::string line =
                run.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            at = next;
            const int sensor = line.size() >= 2 && line[1] == '\t' ? line[0] - '0' : 0;
            if (sensor >= 1 && sensor <= 8) {
                left->inRun[static_cast<std::size_t>(sensor - 1)] = true;
                left->files[static_cast<std::size_t>(sensor - 1)] = line.substr(2);
            }
        }
        if (!left->runId.empty())
            leftRun_ = std::move(left);
    }
    return true;
}

void Journal::close() {
    if (!segments_.empty() || SysFileIsOpen(state_)) {
        cycle();
        writeState(true);
    }
    for (auto& s : segments_) {
        // The mapped segment was made at its whole size; what it holds is kept.
        const bool mapped = s->view.data != nullptr;
        SysUnmap(s->view);
        if (mapped)
            SysFileTruncate(s->file, s->end.load());
        SysFileClose(s->file);
    }
    segments_.clear();
    if (spare_)
        SysFileClose(spare_->file); // on the disk for the next start
    spare_.reset();
    SysFileClose(state_);
    writeSegment_ = nullptr;
    full_ = false;
    readSegment_ = nullptr;
    diskBytes_ = 0;
    written_ = 0;
    confirmedCount_ = 0;
}

void Journal::readState() {
    confirmedSeq_ = 0;
    nextSeq_ = 1;
    stateCounter_ = 0;
    if (!SysFileOpen(state_, dir_ / "state", true))
        return;
    char slots[2 * STATE_SLOT] = {};
    const long long n = SysFileReadAt(state_, 0, slots, sizeof slots);
    for (int i = 0; i < 2; ++i) {
        const char* s = slots + i * STATE_SLOT;
        if (n < static_cast<long long>((i + 1) * STATE_SLOT) || get32(s) != STATE_MARK ||
            get64(s + 32) != checkOf(s, 32, 0xCBF29CE484222325ull))
            continue;
        const std::uint64_t counter = get64(s + 8);
        if (counter < stateCounter_)
            continue;
        stateCounter_ = counter;
        confirmedSeq_ = get64(s + 16);
        nextSeq_ = get64(s + 24);
    }
    stateSeq_ = confirmedSeq_;
    stateNext_ = nextSeq_;
}

void Journal::writeState(bool sync) {
    if (!SysFileIsOpen(state_))
        return;
    ++stateCounter_;
    char s[STATE_SLOT] = {};
    put32(s, STATE_MARK);
    put64(s + 8, stateCounter_);
    put64(s + 16, confirmedSeq_);
    const std::uint64_t next = nextSeqSeen_.load(std::memory_order_relaxed);
    put64(s + 24, next);
    put64(s + 32, checkOf(s, 32, 0xCBF29CE484222325ull));
    // The two places take turns, so a write cut off by a power loss leaves the other one whole.
    SysFileWriteAt(state_, static_cast<std::int64_t>((stateCounter_ % 2) * STATE_SLOT), s, sizeof s);
    if (sync)
        SysFileSync(state_);
    stateSeq_ = confirmedSeq_;
    stateNext_ = next;
}

bool Journal::rollOver() {
    std::string error;
    Segment* next = reuseSpare(writeSegment_->number + 1);
    if (!next && diskBytes_.load(std::memory_order_relaxed) + segmentLimit_ > limit_)
        return false;
    if (!next)
        next = newSegment(writeSegment_->number + 1, error);
    if (!next)
        return false;
    writeSegment_->sealed.store(true, std::memory_order_release);
    writeSegment_ = next;
    return true;
}

Journal::Append Journal::append(TopicKind kind, int sensor, std::uint64_t seq, const char* payload,
                                std::size_t length) {
    if (!writeSegment_ || length > MAX_PAYLOAD)
        return Append::Failed;
    const std::size_t size = HEAD + length;
    std::int64_t end = writeSegment_->end.load(std::memory_order_relaxed);
    // Once full, the journal takes nothing (not even a message small enough for the room left)
    // until confirmed segments have left the disk: what it holds is a run of messages without gaps.
    if (full_ || static_cast<std::uint64_t>(end) + size > segmentLimit_) {
        // The disk's limit is kept a segment at a time: a new one is made only while it fits (the
        // spare is on the disk already).
        if (diskBytes_.load(std::memory_order_relaxed) + segmentLimit_ > limit_ && !hasSpare()) {
            full_ = true;
            return Append::Full;
        }
        full_ = false;
        if (!rollOver())
            return Append::Failed;
        end = 0;
    }
    // Copied into the system's cache of the file: from here on a killed station still has it.
    char* head = writeSegment_->view.data + end;
    std::memcpy(head + HEAD, payload, length);
    put32(head, RECORD_MARK);
    put32(head + 4, static_cast<std::uint32_t>(length));
    put64(head + 8, seq);
    head[16] = static_cast<char>(kind);
    head[17] = static_cast<char>(sensor);
    head[18] = FORM_NUMBERED;
    head[19] = 0;
    put32(head + 20, recordCheck(head, head + HEAD, length, writeSegment_->number));
    writeSegment_->end.store(end + static_cast<std::int64_t>(size), std::memory_order_release);
    written_.fetch_add(1, std::memory_order_relaxed);
    return Append::Written;
}

void Journal::runStarted(const JournalRun& run) {
    std::string text = run.runId + "\n";
    for (std::size_t i = 0; i < run.inRun.size(); ++i)
        if (run.inRun[i])
            text += std::to_string(i + 1) + "\t" + run.files[i] + "\n";
    writeWhole(dir_ / "run", text);
}

void Journal::runEnded() {
    std::error_code ec;
    fs::remove(dir_ / "run", ec);
}

bool Journal::leftRun(JournalRun& run) const {
    if (!leftRun_)
        return false;
    run = *leftRun_;
    return true;
}

Journal::Segment* Journal::segmentAfter(std::uint64_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : segments_)
        if (s->number > number)
            return s.get();
    return nullptr;
}

std::size_t Journal::read(std::vector<JournalEntry>& out, std::size_t maxCount, std::size_t maxBytes) {
    out.clear();
    if (!readSegment_)
        return 0;
    std::size_t used = 0, payloadBytes = 0;
    while (out.size() < maxCount && payloadBytes < maxBytes) {
        Segment* s = readSegment_;
        const bool sealed = s->sealed.load(std::memory_order_acquire);
        const std::int64_t end = s->end.load(std::memory_order_acquire);
        if (readOffset_ >= end) {
            if (!sealed)
                break;
            Segment* next = segmentAfter(s->number);
            if (!next)
                break;
            readSegment_ = next;
            readOffset_ = 0;
            continue;
        }
        // Whole records only: a record never straddles a read of the buffer's remaining room.
        const std::size_t room = buffer_.size() - used;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(end - readOffset_, 256 << 10));
        if (room < HEAD || (want > room && !out.empty()))
            break;
        // The segment still mapped is read where it lies; one synced whole and unmapped, from the file.
        const char* base = nullptr;
        std::size_t got = 0;
        if (s->view.data) {
            base = s->view.data + readOffset_;
            got = static_cast<std::size_t>(end - readOffset_);
        } else {
            const long long n =
                SysFileReadAt(s->file, readOffset_, buffer_.data() + used, std::min(want, room));
            if (n <= 0)
                break;
            base = buffer_.data() + used;
            got = static_cast<std::size_t>(n);
        }
        std::size_t at = 0;
        bool damaged = false;
        while (out.size() < maxCount && payloadBytes < maxBytes) {
            const char* head = base + at;
            std::uint32_t length = 0;
            // A record still in the mapping was written there by this process and published by
            // `end` once whole: nothing between the writer and this read can cut it, so only what
            // comes from the disk is checked again.
            const RecordLook look = lookAtRecord(head, got - at, s->number, !s->view.data, &length);
            damaged = look == RecordLook::Damaged;
            if (look != RecordLook::Whole)
                break;
            at += HEAD + length;
            JournalEntry e;
            e.seq = get64(head + 8);
            e.kind = static_cast<TopicKind>(static_cast<unsigned char>(head[16]));
            e.sensor =
                static_cast<std::uint8_t>(std::min<unsigned char>(static_cast<unsigned char>(head[17]), 7));
            e.segment = s->number;
            e.end = readOffset_ + static_cast<std::int64_t>(at);
            e.start = e.end - static_cast<std::int64_t>(HEAD + length);
            e.payload = head + HEAD;
            e.length = length;
            payloadBytes += length;
            out.push_back(e);
        }
        readOffset_ += static_cast<std::int64_t>(at);
        if (!s->view.data)
            used += at;
        if (damaged) {
            // Only a disk that lost data makes this: what follows in this segment cannot be
            // trusted, the next segment can.
            readOffset_ = end;
            if (!sealed)
                break;
        } else if (at == 0) {
            break; // a record larger than the room left: the next call takes it
        }
    }
    return out.size();
}

void Journal::confirm(const JournalEntry& entry) {
    confirmedSegment_ = entry.segment;
    confirmedEnd_ = entry.end;
    confirmedSeq_ = std::max(confirmedSeq_, entry.seq);
    confirmedCount_.fetch_add(1, std::memory_order_relaxed);
}

void Journal::unread(const JournalEntry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : segments_) {
        if (s->number == entry.segment) {
            readSegment_ = s.get();
            readOffset_ = entry.start;
            return;
        }
    }
}

void Journal::cycle(bool sync) {
    const long long written = written_.load();
    if (sync)
        syncedWritten_ = written;
    std::vector<Segment*> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& s : segments_)
            all.push_back(s.get());
    }
    for (Segment* s : all) {
        const bool sealed = s->sealed.load(std::memory_order_acquire);
        const std::int64_t end = s->end.load(std::memory_order_acquire);
        if (s->view.data && !sealed && s->prepared < end + static_cast<std::int64_t>(PREPARE_AHEAD / 2)) {
            // The writer's next pages, ready before it gets there: a message then costs it a copy,
            // not a page fault every few messages.
            SysMapPrepare(s->view, static_cast<std::size_t>(end), PREPARE_AHEAD);
            s->prepared = end + static_cast<std::int64_t>(PREPARE_AHEAD);
        }
        if (sync && s->view.data && s->released < end) {
            // The pages the writer has left behind go out of the page tables before they are
            // written back: otherwise the sync takes the right to write each of them away again,
            // one page at a time with a signal to every core that runs the station, and that was
            // most of what the journal cost the feed's thread.
            SysMapRelease(s->view, static_cast<std::size_t>(s->released),
                          static_cast<std::size_t>(end - s->released));
            s->released = end;
        }
        if (sync && s->synced < end) {
            const bool synced = s->view.data ? SysMapSync(s->view, static_cast<std::size_t>(s->synced),
                                                          static_cast<std::size_t>(end - s->synced))
                                             : SysFileSync(s->file);
            if (synced)
                s->synced = end;
        }
        // Written, on the disk and read past: out of memory. Its file keeps its size, so it can be
        // the spare once confirmed (only segments made by this journal are mapped).
        if (sealed && s->view.data && s->synced == end && s != readSegment_)
            SysUnmap(s->view);
    }
    // A record synced in a file whose new name is not on the disk would, after a power loss, lie in
    // a file the journal does not read (a spare's name, or none).
    if (sync && namesChanged_.exchange(false, std::memory_order_relaxed))
        SysDirSync(dir_);
    // Wholly confirmed segments leave the disk once the state file says so.
    std::vector<Segment*> done;
    for (Segment* s : all) {
        if (!s->sealed.load(std::memory_order_acquire) || s == readSegment_)
            break;
        const bool confirmed = s->number < confirmedSegment_ ||
                               (s->number == confirmedSegment_ && confirmedEnd_ >= s->end.load());
        if (!confirmed)
            break;
        done.push_back(s);
    }
    if (!done.empty()) {
        writeState(true);
        std::lock_guard<std::mutex> lock(mutex_);
        for (Segment* s : done) {
            SysUnmap(s->view);
            std::unique_ptr<Segment> gone = std::move(segments_.front());
            segments_.pop_front();
            std::error_code ec;
            // What it holds is confirmed and the state file says so: its records are no longer
            // the journal's, whatever the file keeps.
            if (!spare_ && gone->reusable && gone->diskSize == segmentLimit_) {
                fs::rename(segmentPath(gone->number), sparePath(gone->number), ec);
                // Not synced by itself: a power loss that undoes the rename leaves a segment whose
                // records the state file says are confirmed, and they are not sent again.
                if (!ec) {
                    spare_ = std::move(gone);
                    continue;
                }
            }
            SysFileClose(gone->file);
            fs::remove(segmentPath(gone->number), ec);
            diskBytes_.fetch_sub(gone->diskSize, std::memory_order_relaxed);
        }
    } else if (sync &&
               (confirmedSeq_ != stateSeq_ || nextSeqSeen_.load(std::memory_order_relaxed) != stateNext_)) {
        // The confirmed position goes to the state file with the sync: after a kill the messages
        // confirmed since then are sent once more (the same seq and bytes, as any QoS 1 duplicate),
        // and a write of the state file at every cycle cost the thread more than the sync. The next
        // number goes with it: those a full journal dropped are in no record, and a killed station
        // must not give them again.
        writeState(false);
    }
}
} // namespace feed_detail
