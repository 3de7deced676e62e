// Rows an earlier station left waiting in journals (it was killed, or the power failed, before
// their output files could be written again), and the site's setting for the waiting rows' memory.
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "recording/waiting_rows.h"
#include "runtime/kits/inifile.h"
#include "runtime/ui/userint.h"
#include "ui/station_paths.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

using recording_detail::ALL_WAITING_ROWS;
using recording_detail::FileNamePart;
using recording_detail::RowJournal;
using recording_detail::TextBuilder;

namespace {
// The setting is a whole number of MiB; 0 and 4096 are both still accepted.
constexpr const char* SETTINGS_SECTION = "Rows waiting";
constexpr const char* MEMORY_KEY = "Memory per sensor";
constexpr int MEMORY_MAX_MIB = 4096;

// The values follow the order of the popup's three buttons, as its result is compared with them;
// moving a button means renumbering here.
enum LeftRowsChoice { WRITE_NOW = 1, OTHER_FOLDER = 2, KEEP = 3 };

// Shared by the question and the failure messages, so a failure overwrites the question and it has
// to be put together anew before each popup.
char g_text[8192];

// The journals in the program directory that still hold rows; those whose rows have all gone out
// (the station was stopped between the last row and the journal's removal) are removed.
std::vector<RowJournal> FindJournals() {
    std::vector<RowJournal> found;
    std::error_code error;
    const std::size_t extension = std::strlen(recording_detail::JOURNAL_EXTENSION);
    // With the error code passed in, a program directory that cannot be opened gives an empty loop
    // and so no journals, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(SystemPath(ProjectDir), error)) {
        std::error_code kind;
        if (!entry.is_regular_file(kind))
            continue;
        char name[MAX_PATHNAME_LEN];
        if (!FromSystemPath(entry.path().filename().c_str(), name, sizeof name))
            continue;
        const std::size_t length = std::strlen(name);
        // The length test comes first: for a name shorter than the extension, the comparison would
        // start before the buffer.
        if (length <= extension ||
            std::strcmp(name + length - extension, recording_detail::JOURNAL_EXTENSION) != 0)
            continue;
        char path[MAX_PATHNAME_LEN];
        RowJournal journal;
        if (!JoinPath(path, ProjectDir, name) || !journal.open(path))
            continue;
        if (journal.rows == 0)
            journal.remove();
        else
            found.push_back(std::move(journal));
    }
    return found;
}

// Only fills g_text; the caller shows it and reads the answer.
void AskAboutLeftRows(const std::vector<RowJournal>& journals) {
    TextBuilder question(g_text, sizeof g_text);
    question.add("Measurement rows of an earlier run were never written to their output files: the station "
                 "ended while they were waiting. They are kept in the program directory:\n");
    for (const RowJournal& j : journals) {
        question.add(j.outputFile).add(": ").addInt(static_cast<long>(j.rows));
        question.add(j.rows == 1 ? " row" : " rows").add(" (").add(j.sensor).add(")\n");
    }
    question.add(
        "\nWrite now appends them to these files. Other folder writes them into new files in a folder "
        "you choose. Keep leaves them where they are; they are offered again at the next start.");
}

void TellFailure(const RowJournal& j, const char* path, const char* reason) {
    TextBuilder message(g_text, sizeof g_text);
    message.add("The waiting rows of ").add(j.sensor).add(" could not be written to\n").add(path).add("\n");
    message.add(reason).add("\nThey stay in\n").add(j.path);
    MessagePopup("ATTENTION!", g_text);
}

const char* FileError(const char* otherwise) {
    return LastFileErrorText()[0] ? LastFileErrorText() : otherwise;
}

// Writes a journal's rows into `path`: appended when the file exists (unless it must be new),
// otherwise in a new file that gets the header the output file had. true when all went.
bool WriteJournalTo(RowJournal& j, const char* path, bool mustBeNew) {
    const int exists = GetFileInfo(path, nullptr);
    // Any result but 0 stops here, so a file whose state could not be found out is not written
    // over either.
    if (mustBeNew && exists != 0) {
        TellFailure(j, path, "A file of that name exists already; it is not replaced.");
        return false;
    }
    int file = -1;
    bool ok = true;
    // An existing file gets the rows alone, without a second header.
    if (exists == 1) {
        file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    } else if ((file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_TRUNCATE, VAL_ASCII)) >= 0) {
        char header[8192];
        std::size_t length = 0;
        ok = j.readHeader(header, sizeof header, &length) &&
             CVI_WriteFile(file, header, length) == static_cast<int>(length);
        // The new file is deleted again because a later "Write now" would find it, take the append
        // branch and put rows under a missing or partial header.
        if (!ok) {
            CVI_CloseFile(file);
            CVI_DeleteFile(path);
            TellFailure(j, path, "The header could not be written.");
            return false;
        }
    }
    if (file < 0) {
        TellFailure(j, path, FileError("The file can not be opened."));
        return false;
    }
    long long written = 0, cutBackTo = -1;
    ok = j.writeInto(file, ALL_WAITING_ROWS, &written, &cutBackTo);
    CVI_CloseFile(file);
    // A true result alone is not enough: rows still counted in the journal mean the output is
    // incomplete, and the journal must stay.
    if (!ok || j.rows > 0) {
        TellFailure(j, path, FileError("Not every row could be written."));
        return false;
    }
    j.remove();
    return true;
}
} // namespace

void TakeWaitingRowSettings(const char* path) {
    // The default is set first, so a missing file, a missing key or a value out of range simply
    // leaves it in force.
    SetWaitingRowMemory(DEFAULT_WAITING_ROW_MEMORY);
    IniText ini = Ini_New(0);
    if (!ini)
        return;
    int mib = -1;
    if (Ini_ReadFromFile(ini, path) > 0 && Ini_GetInt(ini, SETTINGS_SECTION, MEMORY_KEY, &mib) > 0 &&
        mib >= 0 && mib <= MEMORY_MAX_MIB)
        SetWaitingRowMemory(static_cast<std::size_t>(mib) * 1024 * 1024);
    Ini_Dispose(ini);
}

void OfferRowsLeftWaiting() {
    std::vector<RowJournal> journals = FindJournals();
    // Each round offers only the journals that the round before could not write, until none is
    // left or the user keeps them.
    while (!journals.empty()) {
        AskAboutLeftRows(journals);
        // Keeping them loses nothing and waits for nothing: Enter and Escape choose it.
        const int choice =
            GenericMessagePopup("ATTENTION!", g_text, "Write now", "Other folder...", "Keep", KEEP, KEEP);
        if (choice == KEEP)
            break;
        char folder[MAX_PATHNAME_LEN] = {};
        // A cancelled folder dialog leads back to the question with the list unchanged.
        if (choice == OTHER_FOLDER &&
            DirSelectPopup(ProjectDir, "Folder for the waiting rows", 1, 1, folder) <= 0)
            continue;
        std::vector<RowJournal> left;
        for (RowJournal& j : journals) {
            char path[MAX_PATHNAME_LEN] = {};
            bool done = false;
            if (choice == WRITE_NOW)
                done = WriteJournalTo(j, j.outputFile, false);
            else if (JoinPath(path, folder, FileNamePart(j.outputFile)))
                done = WriteJournalTo(j, path, true);
            else
                TellFailure(j, folder, "The path is too long.");
            if (!done) {
                j.close();
                left.push_back(std::move(j));
            }
        }
        journals = std::move(left);
    }
    // Journals that failed in an earlier round were closed there already, so close() must bear a
    // second call.
    for (RowJournal& j : journals)
        j.close();
}
