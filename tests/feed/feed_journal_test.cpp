// The feed's journal on real files: what a kill or a power loss in the middle of a write leaves
// still reads, confirmed messages leave the disk, the sequence goes on across starts, and a full
// journal refuses new messages without growing.
#include "feed/feed_journal.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using feed_detail::Journal;
using feed_detail::JournalEntry;
using feed_detail::TOPIC_MEASUREMENT;
using feed_detail::TOPIC_RUN;
using testsupport::TempDir;

namespace {
constexpr std::uint64_t MB = 1u << 20;

std::string payloadOf(std::uint64_t seq) {
    // Of a measurement's size, different for every message.
    return "{\"seq\":" + std::to_string(seq) + ",\"values\":\"" +
           std::string(400 + seq % 97, 'a' + seq % 26) + "\"}";
}

// Appends `count` messages, each with the next sequence number; the numbers given.
std::vector<std::uint64_t> appendMany(Journal& j, int count) {
    std::vector<std::uint64_t> seqs;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seq = j.takeSeq();
        const std::string p = payloadOf(seq);
        EXPECT_EQ(j.append(i % 5 == 0 ? TOPIC_RUN : TOPIC_MEASUREMENT, i % 8, seq, p.data(), p.size()),
                  Journal::Append::Written);
        seqs.push_back(seq);
    }
    return seqs;
}

// Everything the journal has to send, read in the portions the feed's thread takes.
std::vector<JournalEntry> readAll(Journal& j, std::vector<std::string>* payloads = nullptr) {
    std::vector<JournalEntry> all, part;
    while (j.read(part, 100, 64 * 1024) > 0) {
        for (const JournalEntry& e : part) {
            if (payloads)
                payloads->emplace_back(e.payload, e.length);
            all.push_back(e);
        }
    }
    return all;
}

std::vector<fs::path> segments(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".jnl")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::uint64_t bytesOf(const fs::path& dir) {
    std::uint64_t n = 0;
    for (const fs::path& p : segments(dir))
        n += fs::file_size(p);
    return n;
}
} // namespace

// A power loss may keep any prefix of what was written since the last sync, and a kill may leave a
// record half-written: the head cut off, the payload cut off, or bytes that were never a record.
// The journal reads every whole record before the damage, in order, and the sequence goes on after
// the numbers already given.
TEST(FeedJournal, AWriteCutOffAnywhereLeavesEveryWholeRecordBeforeItReadable) {
    struct Cut {
        const char* what;
        long keep;           // bytes of the last record kept (negative: from its end)
        std::string garbage; // appended after the cut
        int readable;        // of the 50 records written
    };
    const Cut cuts[] = {
        {"nothing of the last record", 0, "", 49},
        {"half of its head", 11, "", 49},
        {"its head and half of its payload", Journal::HEAD + 200, "", 49},
        {"all but its last byte", -1, "", 49},
        {"the whole record and a head begun", 1 << 20, "\x4E\x46\x52", 50},
        {"zeros where the page was not written", 40, std::string(4096, '\0'), 49},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        TempDir dir;
        const fs::path at = dir.path() / "FeedJournal";
        std::vector<std::uint64_t> seqs;
        std::int64_t lastStart = 0;
        {
            Journal j;
            std::string error;
            ASSERT_TRUE(j.open(at, 64 * MB, error)) << error;
            seqs = appendMany(j, 50);
            std::vector<JournalEntry> all = readAll(j);
            ASSERT_EQ(all.size(), 50u);
            lastStart = all.back().start;
        } // closed as a station ends; the damage comes after
        const std::vector<fs::path> files = segments(at);
        ASSERT_EQ(files.size(), 1u);
        const auto size = static_cast<long>(fs::file_size(files[0]));
        const long keep =
            cut.keep < 0 ? size - lastStart + cut.keep : std::min<long>(cut.keep, size - lastStart);
        fs::resize_file(files[0], static_cast<std::uintmax_t>(lastStart + keep));
        if (!cut.garbage.empty())
            testsupport::WriteFileBytes(files[0].string(),
                                        testsupport::ReadFileBytes(files[0].string()) + cut.garbage);

        Journal again;
        std::string error;
        ASSERT_TRUE(again.open(at, 64 * MB, error)) << error;
        EXPECT_EQ(again.waiting(), cut.readable);
        std::vector<std::string> payloads;
        const std::vector<JournalEntry> read = readAll(again, &payloads);
        ASSERT_EQ(read.size(), static_cast<std::size_t>(cut.readable));
        for (int i = 0; i < cut.readable; ++i) {
            EXPECT_EQ(read[static_cast<std::size_t>(i)].seq, seqs[static_cast<std::size_t>(i)]);
            EXPECT_EQ(payloads[static_cast<std::size_t>(i)], payloadOf(seqs[static_cast<std::size_t>(i)]));
        }
        EXPECT_EQ(read[0].kind, TOPIC_RUN);
        EXPECT_EQ(read[1].kind, TOPIC_MEASUREMENT);
        EXPECT_EQ(read[1].sensor, 1);
        // A number once given is never given again, even that of a record lost.
        EXPECT_EQ(again.takeSeq(), 51u);
        // What comes now is read after what was left.
        const std::string p = payloadOf(51);
        ASSERT_EQ(again.append(TOPIC_RUN, 0, 51, p.data(), p.size()), Journal::Append::Written);
        std::vector<JournalEntry> more;
        ASSERT_EQ(again.read(more, 10, 1 << 20), 1u);
        EXPECT_EQ(more[0].seq, 51u);
    }
}

// Confirmed messages are trimmed a segment at a time and are not sent again after a restart; the
// unconfirmed ones are, from the first not confirmed on.
TEST(FeedJournal, ConfirmedMessagesLeaveTheDiskAndOnlyTheRestIsSentAfterARestart) {
    TempDir dir;
    const fs::path at = dir.path() / "FeedJournal";
    std::string error;
    std::vector<std::uint64_t> seqs;
    {
        Journal j;
        ASSERT_TRUE(j.open(at, 2 * MB, error)) << error; // segments of 256 kB
        seqs = appendMany(j, 2000);                      // about a megabyte: several segments
        EXPECT_GE(segments(at).size(), 4u);
        const std::vector<JournalEntry> all = readAll(j);
        ASSERT_EQ(all.size(), 2000u);
        for (std::size_t i = 0; i < 1500; ++i)
            j.confirm(all[i]);
        j.cycle();
        EXPECT_EQ(j.waiting(), 500);
        // Only the segments holding unconfirmed messages (and the one being written) are left.
        EXPECT_LE(bytesOf(at), 500 * 600u + 2 * 256 * 1024u);
        EXPECT_EQ(j.diskBytes(), bytesOf(at));
    }
    Journal again;
    ASSERT_TRUE(again.open(at, 2 * MB, error)) << error;
    EXPECT_EQ(again.waiting(), 500);
    const std::vector<JournalEntry> rest = readAll(again);
    ASSERT_EQ(rest.size(), 500u);
    EXPECT_EQ(rest.front().seq, seqs[1500]);
    EXPECT_EQ(rest.back().seq, seqs[1999]);
    for (const JournalEntry& e : rest)
        again.confirm(e);
    again.cycle();
    EXPECT_EQ(again.waiting(), 0);
    EXPECT_EQ(again.takeSeq(), 2001u);
}

// A journal at its size on the disk takes nothing more: the station goes on, the message is
// refused (the feed counts it dropped), and once the broker has confirmed enough it takes messages
// again.
TEST(FeedJournal, AFullJournalRefusesNewMessagesWithoutGrowingAndTakesThemAgainWhenTrimmed) {
    TempDir dir;
    const fs::path at = dir.path() / "FeedJournal";
    Journal j;
    std::string error;
    ASSERT_TRUE(j.open(at, MB, error)) << error;
    int written = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::uint64_t seq = j.takeSeq();
        const std::string p = payloadOf(seq);
        const Journal::Append a = j.append(TOPIC_MEASUREMENT, 0, seq, p.data(), p.size());
        ASSERT_NE(a, Journal::Append::Failed);
        (a == Journal::Append::Written ? written : refused)++;
    }
    EXPECT_GT(written, 1000);
    EXPECT_GT(refused, 1000);
    EXPECT_LE(bytesOf(at), MB);
    EXPECT_EQ(j.waiting(), written);
    // A station killed after the next cycle does not give the dropped messages' numbers again:
    // they are in no record, yet a consumer may have seen the gap they left.
    j.cycle();
    const fs::path left = dir.path() / "left";
    fs::copy(at, left, fs::copy_options::recursive);
    {
        Journal again;
        ASSERT_TRUE(again.open(left, MB, error)) << error;
        EXPECT_EQ(again.takeSeq(), 4001u);
    }
    // The oldest are kept: what was written comes in order from the first on.
    const std::vector<JournalEntry> all = readAll(j);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(written));
    EXPECT_EQ(all.front().seq, 1u);
    EXPECT_EQ(all.back().seq, static_cast<std::uint64_t>(written));
    for (std::size_t i = 0; i < all.size() / 2; ++i)
        j.confirm(all[i]);
    j.cycle();
    const std::string p = payloadOf(1);
    EXPECT_EQ(j.append(TOPIC_MEASUREMENT, 0, j.takeSeq(), p.data(), p.size()), Journal::Append::Written);
}

// Before each sync the pages the writer has finished leave the process's page tables. Their bytes
// must stay the file's: a killed station (here: a copy of the folder taken while the journal is
// open, as the system's cache has it) leaves every record, synced or not, and the reader still
// reads them where they lie.
TEST(FeedJournal, PagesLetGoBeforeASyncKeepEveryRecordForTheReaderAndForAKilledStation) {
    TempDir dir;
    const fs::path at = dir.path() / "FeedJournal";
    Journal j;
    std::string error;
    ASSERT_TRUE(j.open(at, 64 * MB, error)) << error;
    std::vector<std::uint64_t> seqs = appendMany(j, 100); // about twelve pages
    j.cycle();
    for (std::uint64_t s : appendMany(j, 100))
        seqs.push_back(s);
    j.cycle();
    for (std::uint64_t s : appendMany(j, 50)) // written after the last sync
        seqs.push_back(s);

    const fs::path left = dir.path() / "Left";
    fs::copy(at, left, fs::copy_options::recursive);
    for (Journal* reader : {&j, static_cast<Journal*>(nullptr)}) {
        SCOPED_TRACE(reader ? "the reader of the open journal" : "the journal a kill left");
        Journal again;
        if (!reader) {
            ASSERT_TRUE(again.open(left, 64 * MB, error)) << error;
            reader = &again;
        }
        EXPECT_EQ(reader->waiting(), 250);
        std::vector<std::string> payloads;
        const std::vector<JournalEntry> all = readAll(*reader, &payloads);
        ASSERT_EQ(all.size(), seqs.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].seq, seqs[i]);
            EXPECT_EQ(payloads[i], payloadOf(seqs[i]));
        }
    }
}

namespace {
// Records all of one length, so that old records in a reused file lie right behind the new ones,
// each where a new one could begin.
std::string evenPayloadOf(std::uint64_t seq) {
    std::string p = payloadOf(seq);
    p.resize(480, '.');
    return p;
}

std::vector<std::uint64_t> appendEven(Journal& j, int count) {
    std::vector<std::uint64_t> seqs;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seq = j.takeSeq();
        const std::string p = evenPayloadOf(seq);
        EXPECT_EQ(j.append(TOPIC_MEASUREMENT, i % 8, seq, p.data(), p.size()), Journal::Append::Written);
        seqs.push_back(seq);
    }
    return seqs;
}

std::vector<fs::path> spares(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("spare-", 0) == 0)
            out.push_back(e.path());
    return out;
}

// What a killed station leaves of `j` (a copy of its folder as the system's cache has it) and what
// the open journal reads: the messages numbered `expected`, each whole, and nothing more. The
// open journal's entries are handed back.
std::vector<JournalEntry> expectLeft(Journal& j, const fs::path& at, const fs::path& copy,
                                     const std::vector<std::uint64_t>& expected) {
    fs::copy(at, copy, fs::copy_options::recursive);
    Journal left;
    std::string error;
    std::vector<JournalEntry> read;
    EXPECT_TRUE(left.open(copy, 2 * MB, error)) << error;
    for (Journal* reader : {&j, &left}) {
        SCOPED_TRACE(reader == &j ? "the open journal" : "the journal a kill left");
        EXPECT_EQ(reader->waiting(), static_cast<long long>(expected.size()));
        std::vector<std::string> payloads;
        const std::vector<JournalEntry> all = readAll(*reader, &payloads);
        EXPECT_EQ(all.size(), expected.size());
        for (std::size_t i = 0; i < all.size() && i < expected.size(); ++i) {
            EXPECT_EQ(all[i].seq, expected[i]);
            EXPECT_EQ(payloads[i], evenPayloadOf(expected[i]));
        }
        if (reader == &j)
            read = all;
    }
    return read;
}
} // namespace

// A segment confirmed whole is kept as a spare and written again as the next segment, within the
// journal's size on the disk; the records it held before never come back, not to the reader, not
// after a kill, not after a start that takes the spare up again.
TEST(FeedJournal, AReusedSegmentFileGivesNoneOfItsEarlierRecordsBack) {
    TempDir dir;
    const fs::path at = dir.path() / "FeedJournal";
    std::string error;
    std::uint64_t spareNumber = 0;
    {
        Journal j;
        ASSERT_TRUE(j.open(at, 2 * MB, error)) << error; // segments of 256 kB
        appendEven(j, 1200);                             // the first two segments and some
        for (const JournalEntry& e : readAll(j))
            j.confirm(e);
        j.cycle();
        EXPECT_EQ(j.waiting(), 0);
        ASSERT_EQ(spares(at).size(), 1u) << "one confirmed segment is kept for reuse";
        EXPECT_EQ(j.diskBytes(), bytesOf(at));
        EXPECT_LE(j.diskBytes(), 2 * MB);

        // The third segment fills up and the writer goes on in the spare: a few records, and
        // behind them lie the old ones.
        std::vector<std::uint64_t> waiting;
        while (spares(at).size() == 1)
            waiting.push_back(appendEven(j, 1)[0]);
        for (std::uint64_t s : appendEven(j, 20))
            waiting.push_back(s);
        EXPECT_EQ(j.diskBytes(), bytesOf(at));
        const std::vector<JournalEntry> read = expectLeft(j, at, dir.path() / "Killed", waiting);

        // All confirmed once more: the segment before the one written becomes the spare.
        for (const JournalEntry& e : read)
            j.confirm(e);
        std::vector<JournalEntry> none;
        j.cycle();
        EXPECT_EQ(j.read(none, 10, MB), 0u);
        ASSERT_EQ(spares(at).size(), 1u);
        spareNumber = std::stoull(spares(at)[0].filename().string().substr(6, 8));
    }
    // The next start writes into the spare first, under a number it never had.
    Journal again;
    ASSERT_TRUE(again.open(at, 2 * MB, error)) << error;
    EXPECT_TRUE(spares(at).empty());
    for (const fs::path& p : segments(at))
        EXPECT_GT(std::stoull(p.filename().string().substr(0, 8)), spareNumber) << p;
    const std::vector<std::uint64_t> fresh = appendEven(again, 30);
    expectLeft(again, at, dir.path() / "KilledAgain", fresh);
}
