// Path helpers. They are rules on text and give the same answer on every
// platform; which separators each one honours is part of its contract. Only the
// program's directory, the existence tests and directory creation ask the OS.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "util/status.h"

namespace util {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Slash-path cleaning: runs of "/" become one, "." elements vanish, ".." removes
// the element before it (kept at the start of a relative path, dropped right
// after a leading "/"), no trailing "/" except for "/" itself, "" becomes ".".
std::string CleanSlashPath(std::string_view path);

// The directory part of `path` in "/" form: "\" counts as "/", everything after
// the last "/" is cut, the rest cleaned. "C:\logs\a.log" gives "C:/logs",
// "a.log" gives ".", "/a.log" gives "/".
std::string ExtractFilePath(std::string_view path);

// The absolute directory of the program file (not the working directory), or
// IOError with the system's text. Computed once.
StatusOr<std::string> GetCurrentDirectory();
StatusOr<std::string> GetExecuteFileDirectory();

// The last element of `path`; both "/" and "\" separate. "" gives ".", a path of
// separators only gives "/".
std::string PathBase(std::string_view path);

// `path` without its extension: the text from the last "." that has no "/" after
// it. Only "/" stops the search, so in "a\b.c\d" the extension is ".c\d".
std::string DeleteFileNameExt(std::string_view path);

// PathBase(path) without its extension (from its last "."); ".hidden" gives "".
std::string ExtractFileNameWithOutPathAndExt(std::string_view path);

// True when the entry exists, false when it does not, IOError with the system's
// text when the file system cannot tell.
StatusOr<bool> PathExists(const std::string& path);

// True iff the directory `path` exists afterwards (created with its parents).
bool ForceCreatePath(const std::string& path);

// Makes sure the directory of the file `path` exists; IOError with the system's text.
Status ForceCreateFilePath(const std::string& path);

// True iff the file system can report on `path` (a file or a directory).
bool FileIsExists(const std::string& path);

// The path by which the program was started (its first command-line argument).
std::string ProgramArgument0();

}  // namespace util
