#pragma once
// Where the rows of one sensor wait while its output file cannot be written: in memory up to a
// budget, and beyond it in a journal file in the program directory, in the order they were taken.
// A row is kept as the bytes it will have in the output file, so what waits is written out as it
// is, however long it waited and wherever it goes.
#include "runtime/files/files.h"

#include <cstddef>
#include <deque>
#include <memory>

namespace recording_detail {

// Writes bytes that hold whole rows into an open output file: all of them, or, after a partial
// write, none (the file is cut back to where they began; when even that fails, *cutBackTo keeps
// the length to restore at the next open). The file's size is asked only after a failure.
bool WriteWholeRows(int file, const char* bytes, std::size_t length, long long* cutBackTo);

// The journal of one output file. Its text begins with a few lines naming the output file, the
// sensor, the offset of the first row not yet written out (rewritten in place as rows go out, so
// a journal left by a kill is resumed where it stopped) and the header bytes of the output file;
// the rows follow, byte for byte as the output file would have them.
struct RowJournal {
    char path[MAX_PATHNAME_LEN] = {};
    char outputFile[MAX_PATHNAME_LEN] = {};
    char sensor[MAX_PATHNAME_LEN] = {}; // "Sensor n (name)", for the texts shown
    long long rows = 0;                 // complete rows not yet written out
    long long nextRow = 0;              // offset of the first of them
    long long progressField = 0;        // offset of the digits that hold nextRow
    long long header = 0, headerLength = 0;
    int append = -1; // open while rows go in
    int read = -1;   // open while rows go out, placed after the staged bytes
    double syncedAt = -1;
    bool damaged = false; // a part row could not be taken back: no row goes in behind it
    // Bytes read from the journal and not yet written out; whole rows first, then maybe a part.
    std::unique_ptr<char[]> stage;
    std::size_t stageBegin = 0, stageEnd = 0;

    bool exists() const { return path[0] != '\0'; }
    // Closes its files; the journal stays on disk.
    void close();
    // Reads a journal from disk (a run's, or one left by an earlier station). false when it is no
    // journal or cannot be read.
    bool open(const char* journalPath);
    // Writes its rows in order into `file` until maxBytes have gone or a write fails. The journal
    // records how far it got. false when a write failed.
    bool writeInto(int file, std::size_t maxBytes, long long* rowsWritten, long long* cutBackTo);
    // The header the output file was created with.
    bool readHeader(char* out, std::size_t size, std::size_t* length);
    // Closes and deletes it.
    void remove();
};

// As maxBytes of writeInto: no limit, every waiting row goes.
inline constexpr std::size_t ALL_WAITING_ROWS = static_cast<std::size_t>(-1);

class WaitingRows {
  public:
    long long count() const { return memoryRows_ + journal_.rows; }
    long long inJournal() const { return journal_.rows; }
    std::size_t memoryBytes() const { return blocks_.size() * blockBytes_; }
    const RowJournal& journal() const { return journal_; }

    // Keeps one row (its bytes, CR LF included). In memory while the budget allows and nothing
    // waits in the journal, else at the journal's end; the journal is made when it is first
    // needed, with the output file's header. false: neither could hold it.
    bool keep(const char* row, std::size_t length, int sensor, const char* outputFile, std::size_t budget);
    // Writes waiting rows in order into `file`, the oldest first, until about maxBytes have gone or
    // a write fails. false when a write failed; rows written are counted in *rowsWritten.
    bool writeInto(int file, std::size_t maxBytes, long long* rowsWritten, long long* cutBackTo);
    // Drops every waiting row; the journal is deleted.
    void discard();
    // Frees the memory and closes the journal, which stays on disk.
    void forget();

  private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t end = 0; // bytes in use, from the start
        long long rows = 0;
    };
    bool toJournal(const char* row, std::size_t length, int sensor, const char* outputFile);
    void dropJournalIfDone();

    std::deque<Block> blocks_;
    std::size_t blockBytes_ = 0;
    long long memoryRows_ = 0;
    RowJournal journal_;
};

// The name part of a path (after its last separator).
const char* FileNamePart(const char* path);
// Puts a new journal's path for an output file into out: "<file name>.waiting" in the program
// directory, numbered when taken. false when none fits.
bool NewJournalPath(char* out, const char* outputFile, int sensor);
// The extension of journal files, and the first line of their text.
inline constexpr const char* JOURNAL_EXTENSION = ".waiting";
inline constexpr const char* JOURNAL_TITLE = "VORLANIX-Monitoring rows waiting for an output file";
} // namespace recording_detail
