#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace pc::dos {

// Where the bytes a printer port's printer takes go on the host. A sink
// never fails towards the machine: once the host side breaks, bytes are
// dropped and error() says why, for the host to report.
class PrinterSink {
 public:
  virtual ~PrinterSink() = default;
  virtual void Put(uint8_t byte) = 0;
  // Hands what is buffered to the host (also done at each line end).
  virtual void Flush() = 0;
  const std::string& error() const { return error_; }

 protected:
  void SetError(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

 private:
  std::string error_;
};

// "none": the printer's output goes nowhere.
class NullPrinterSink : public PrinterSink {
 public:
  void Put(uint8_t) override {}
  void Flush() override {}
};

// Keeps everything, for tests.
class MemoryPrinterSink : public PrinterSink {
 public:
  void Put(uint8_t byte) override { text_.push_back(char(byte)); }
  void Flush() override { ++flushes_; }
  const std::string& text() const { return text_; }
  int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

// Makes the sink a printer profile's target names:
//   "file:PATH"    appends to the host file PATH, opened at the first byte
//                  (so an idle printer leaves no file), written through at
//                  each line feed and form feed and when the sink goes;
//   "command:CMD"  starts CMD with /bin/sh at the first byte and feeds it
//                  the bytes on its standard input; it sees end of file
//                  when the sink goes. CMD comes only from the user's own
//                  profile or command line, never from the machine: what a
//                  program prints is data on the pipe and nothing else;
//   "none"         discards.
// On a malformed target returns null and says why in *error.
std::unique_ptr<PrinterSink> MakePrinterSink(const std::string& target, std::string* error);

}  // namespace pc::dos
