#pragma once
// The INI document: our own reader and writer of the station's ".cfg" files.
//
// A document holds sections in order, each holding items (key, value) in order. Texts are bytes
// (single-byte, Latin-1): nothing is converted, bytes above 0x7F pass unchanged.
//
// Written layout: "[Name]" CR LF, then "Key = value" CR LF per item, then an empty line after each
// section, so a file ends with CR LF CR LF. Integers stand unquoted; texts are escaped (\\ \" \t
// \n \r, other control bytes as \xhh) and quoted. An escaped text longer than 80 characters is
// written as the items "Key Line0001", "Key Line0002", ... of 80 characters each (the last one the
// rest), each quoted by itself; reading joins them back into "Key".
//
// Reading accepts CR, LF or CR LF line ends, reads the first 1024 characters of a line, skips
// leading blanks, comment lines (";") and empty lines, items before the first section header,
// lines without "=" and items with an empty key or value. Names are found without regard to
// letter case (Latin-1 letters included) or to blanks around them; when a section or key occurs
// more than once, the first occurrence is the one found.
//
// Results: a positive value is success or "found", 0 is "not found", a negative value an error.
#include <cstddef>
#include <string>

enum {
    INI_FOUND = 1,              // success; the section or item exists
    INI_NOT_FOUND = 0,          // no such section or item
    INI_ERR_ARGUMENT = -1,      // null document or text, zero buffer size, a name that cannot be written
    INI_ERR_OPEN = -2,          // the file (or the temporary file beside it) could not be opened
    INI_ERR_IO = -3,            // reading or writing failed; a file being replaced is left as it was
    INI_ERR_NOT_INTEGER = -4,   // the item exists but does not hold a valid 32-bit integer
    INI_ERR_OUT_OF_MEMORY = -5, // the document could not grow
};

using IniText = struct IniDocument*;

// A new empty document, nullptr when out of memory. With automaticSorting 0, sections and items
// are written in the order of the file and of insertion; otherwise they are written sorted by
// name (letter case ignored, equal names keeping their order).
IniText Ini_New(int automaticSorting);
void Ini_Dispose(IniText doc);

// Adds the file's sections and items behind those the document already holds. A file that cannot
// be opened leaves the document as it was and returns INI_ERR_OPEN.
int Ini_ReadFromFile(IniText doc, const char* path);
// The same for bytes in memory.
int Ini_ReadFromMemory(IniText doc, const char* data, std::size_t size);
// Writes the document to path through a temporary file in the same directory that then replaces
// the file; on any failure the previous file stays as it was and a negative code is returned.
int Ini_WriteToFile(IniText doc, const char* path);
// Removes the temporary files that Ini_WriteToFile leaves beside path when the program is killed
// in the middle of a save: only names of its own pattern ("<file name>.<hex>-<number>.tmp"), only
// plain files, and only those last changed at least minAgeSeconds ago (a save of another program
// instance in progress keeps its file). Returns the number removed.
int Ini_RemoveStaleTemporaryFiles(const char* path, int minAgeSeconds);
// The bytes Ini_WriteToFile would write (empty for a null document).
std::string Ini_ToText(IniText doc);

// The item's text with escapes undone, cut to bufferSize - 1 bytes and NUL-terminated. The buffer
// is left untouched unless the item exists.
int Ini_GetStringIntoBuffer(IniText doc, const char* section, const char* key, char* buffer,
                            std::size_t bufferSize);
// INI_FOUND with *value set when the item holds optional blanks, an optional sign directly followed
// by decimal digits and optional blanks (quoted or not), in the range of a signed 32-bit integer;
// INI_ERR_NOT_INTEGER when it holds anything else; *value is then left untouched.
int Ini_GetInt(IniText doc, const char* section, const char* key, int* value);

// Sets the item: an existing item of that key is replaced in its place, a new one goes to the end
// of its section, a new section to the end of the document. Names lose blanks around them; a
// section name or key holding CR or LF, an empty key, a key holding "=" or beginning with ";" or
// "[" would not read back and is refused with INI_ERR_ARGUMENT.
int Ini_PutString(IniText doc, const char* section, const char* key, const char* value);
int Ini_PutInt(IniText doc, const char* section, const char* key, int value);

int Ini_SectionExists(IniText doc, const char* section);
int Ini_ItemExists(IniText doc, const char* section, const char* key);

// Walking a document in its order. Numbers count from 1; the names returned stay valid until the
// document changes. The count functions return the count (>= 0) or a negative code.
int Ini_NumberOfSections(IniText doc);
int Ini_NthSectionName(IniText doc, int n, const char** name);
int Ini_NumberOfItems(IniText doc, const char* section);
int Ini_NthItemName(IniText doc, const char* section, int n, const char** key);
