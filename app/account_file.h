// The account's phone number, kept in the account file between runs.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

/// Returns the account's phone number. When `path` exists as a regular file, that is its first
/// line without the line end (LF, CRLF or CR), and "Connecting with account number: " with the
/// number is printed on `out`. Otherwise the prompt is printed, one line is read from `in`, and
/// exactly that answer is stored in `path`, without a line end. Throws std::runtime_error naming
/// the file (or the console) and the reason: unreadable, holding no line, unwritable; input that
/// ended before an answer throws LoginNeeded, since a person must log in.
std::string establish_phone_number(const std::filesystem::path& path, std::istream& in, std::ostream& out);
