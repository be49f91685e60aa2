// A streaming scanner of one JSON document: the input passes through a buffer of one chunk, the
// place (line and column) of the next byte is kept, and one value at a time is taken whole for a
// JSON parser to judge. Errors name the input, the line and the column.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include <nlohmann/json.hpp>

class FastJson;

/// A place in the input: line and column (in characters), both counted from 1.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

/// The scanning state of one input. Only the value being taken is held whole, so memory stays
/// small whatever the input's size.
struct JsonScan {
  std::istream& input;
  std::string name;
  std::string buffer;  // bytes from `pos` on are not yet consumed
  std::size_t pos = 0;
  Position at{};        // of the byte at `pos`
  std::string value{};  // the value (message, key, ...) being taken; reused
};

/// Throws ReplayError "name:line:column: what".
[[noreturn]] void fail(const JsonScan& scan, Position at, const std::string& what);

/// Throws the ReplayError of an input that ends where `expected` was still to come.
[[noreturn]] void fail_cut_short(const JsonScan& scan, const std::string& expected);

/// Makes a byte available at `pos`; false at the end of the input.
bool more(JsonScan& scan);

/// True for JSON's white space.
bool is_space(char c);

/// Consumes the byte at `pos`, which more() made available.
void consume(JsonScan& scan);

/// Skips white space and returns the byte after it, which stays unconsumed; the input's end is
/// fail_cut_short(expected).
char next_char(JsonScan& scan, const std::string& expected);

/// Moves the JSON value that begins at `pos` (at `start`) into scan.value. Its end is found by
/// its strings and brackets alone; the JSON parser checks the value afterwards. `what` names it.
void take_value(JsonScan& scan, Position start, const char* what);

/// Parses scan.value, taken at `start`; a syntax error or ill-formed UTF-8 is reported at its
/// own place in the input.
nlohmann::json parse_value(const JsonScan& scan, Position start);

/// Takes a value the reader does not use, and checks that it is valid JSON: by `fast` where it
/// takes the value, else (or when null) by nlohmann-json.
void skip_value(JsonScan& scan, FastJson* fast);
