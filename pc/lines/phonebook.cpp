/*
 * Turns phonebook text into map entries keyed by the bare number, from one string or a whole file.
 * LoadPhonebook trims each line and passes it to AddPhonebookEntry, which normalises the number,
 * checks the target and stores it. The first bad line ends the load with false, but entries stored
 * before it stay in the book.
 */
#include "pc/lines/phonebook.h"

#include <fstream>

#include "host/net/socket.h"

namespace pc {
namespace {
constexpr size_t kMaxLines = 10000;
constexpr size_t kMaxLineChars = 1024;
}  // namespace

std::string NormaliseNumber(const std::string& number) {
  std::string out;
  for (char c : number)
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') out += c;
  return out;
}

bool AddPhonebookEntry(const std::string& entry, Phonebook* book, std::string* error) {
  size_t eq = entry.find('=');
  std::string host;
  uint16_t port = 0;
  // Without an '=' both halves stay empty, and the empty number fails the check below, as does
  // "abc=host:1", whose number has no character that counts.
  std::string number = eq == std::string::npos ? "" : NormaliseNumber(entry.substr(0, eq));
  const std::string target = eq == std::string::npos ? "" : entry.substr(eq + 1);
  // "busy": a number whose line is always engaged, for trying the Remote's
  // busy handling.
  const bool busy = target.size() == 4 && (target[0] | 0x20) == 'b' && (target[1] | 0x20) == 'u' &&
                    (target[2] | 0x20) == 's' && (target[3] | 0x20) == 'y';
  // Host and port are parsed only as a check: the book keeps the target text as given.
  if (number.empty() || (!busy && !host::ParseHostPort(target, &host, &port))) {
    if (error) *error = "bad phonebook entry '" + entry.substr(0, 80) + "' (want NUMBER=HOST:PORT or NUMBER=busy)";
    return false;
  }
  (*book)[number] = target;
  return true;
}

bool LoadPhonebook(const std::string& path, Phonebook* book, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot open phonebook " + path;
    return false;
  }
  std::string line;
  // n counts blank and comment lines too, so an error at "path:3" means the file's third line.
  for (size_t n = 1; n <= kMaxLines && std::getline(in, line); ++n) {
    if (line.size() > kMaxLineChars) line.resize(kMaxLineChars);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string why;
    if (!AddPhonebookEntry(line.substr(start), book, &why)) {
      if (error) *error = path + ":" + std::to_string(n) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace pc
