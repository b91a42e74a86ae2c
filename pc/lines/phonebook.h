#pragma once
// The modem's phonebook: telephone numbers the Remote may dial, each
// standing for a host and port. A number not listed reaches nobody.
#include <map>
#include <string>

namespace pc {

using Phonebook = std::map<std::string, std::string>;  // number -> "host:port"

// Only the digits, '*' and '#' of a number count: "555-0100", "(555) 0100"
// and "T5550100" all dial the same entry.
std::string NormaliseNumber(const std::string& number);

// "NUMBER=HOST:PORT" (or "NUMBER=busy"), as given on the command line.
bool AddPhonebookEntry(const std::string& entry, Phonebook* book, std::string* error);

// One entry a line; blank lines and lines starting with '#' are skipped.
bool LoadPhonebook(const std::string& path, Phonebook* book, std::string* error);

}  // namespace pc
