/*
 * Exercises printer sinks through their public calls: a test builds one from a target string,
 * feeds it text a byte at a time, and looks at what reached a host file or what error() reports.
 * Tests that touch files work in a temporary directory named after the running test. Destroying
 * the sink is often a step of the test, because output not yet ended by a line or page end is
 * expected only after that.
 */
#include "pc/dos/printer_sinks.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::unique_ptr<PrinterSink> Make(const std::string& target) {
  std::string error;
  auto sink = MakePrinterSink(target, &error);
  EXPECT_TRUE(sink) << error;
  return sink;
}

void PutText(PrinterSink& s, const std::string& text) {
  for (char c : text) s.Put(uint8_t(c));
}

class PrinterSinkTest : public testing::Test {
 protected:
  ::testkit::TempDir dir_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(PrinterSinkTest, FileIsCreatedAtTheFirstByteAndEachLineIsWrittenThrough) {
  fs::path out = dir_ / "lpt1.txt";
  auto sink = Make("file:" + out.string());
  EXPECT_FALSE(fs::exists(out)) << "an idle printer leaves no file";
  PutText(*sink, "line 1\r\npart");
  // Of the 12 bytes put so far only the 8 up to the line feed are expected; "part" is still held
  // back.
  EXPECT_EQ(ReadFile(out), "line 1\r\n");
  PutText(*sink, "\f");
  EXPECT_EQ(ReadFile(out), "line 1\r\npart\f") << "a form feed ends a page";
  PutText(*sink, "tail");
  sink.reset();
  EXPECT_EQ(ReadFile(out), "line 1\r\npart\ftail") << "the rest is written when the sink goes";
}

TEST_F(PrinterSinkTest, SecondSinkAppendsToTheFile) {
  fs::path out = dir_ / "log.prn";
  // The temporary stream closes at the end of this statement, so the text is in the file before a
  // sink opens it.
  std::ofstream(out) << "earlier\n";
  for (const char* run : {"first run\n", "second run\n"}) {
    // Each sink dies at the end of its pass, so the second one opens a file that already holds the
    // first run.
    auto sink = Make("file:" + out.string());
    PutText(*sink, run);
  }
  EXPECT_EQ(ReadFile(out), "earlier\nfirst run\nsecond run\n");
}

TEST_F(PrinterSinkTest, UnwritableFileDropsBytesAndSaysWhy) {
  fs::path out = dir_ / "no-such-dir" / "x.txt";
  // Making the sink succeeds even here; the missing directory shows up only in error() after
  // output was tried.
  auto sink = Make("file:" + out.string());
  PutText(*sink, "abc\n");
  sink->Flush();
  EXPECT_NE(sink->error().find("printer file \"" + out.string() + "\": cannot open for appending"),
            std::string::npos)
      << sink->error();
}

TEST_F(PrinterSinkTest, NoneDiscards) {
  auto sink = Make("none");
  PutText(*sink, "gone\n");
  sink->Flush();
  EXPECT_TRUE(sink->error().empty());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PrinterSinkTest, CommandGetsTheBytesOnItsStandardInput) {
  fs::path out = dir_ / "piped.txt";
  auto sink = Make("command:cat > '" + out.string() + "'");
  PutText(*sink, "to the pipe\nno newline");
  sink.reset();  // end of input; waits for the command
  EXPECT_EQ(ReadFile(out), "to the pipe\nno newline");
}

TEST_F(PrinterSinkTest, CommandThatStopsReadingDoesNotEndTheProcess) {
  // The shell closes its own standard input and exits, leaving the pipe without a reader.
  auto sink = Make("command:exec 0<&-; exit 0");
  // More than a pipe holds, so a write must meet the closed end.
  std::string line(1000, 'x');
  line += '\n';
  // At most 200 * 1001 = 200,200 bytes are sent; the loop stops at the first reported error.
  for (int i = 0; i < 200 && sink->error().empty(); ++i) PutText(*sink, line);
  EXPECT_NE(sink->error().find("stopped taking output"), std::string::npos) << sink->error();
  PutText(*sink, "more\n");  // dropped quietly from now on
}

TEST(PrinterSinkTargets, MalformedTargetsAreRejectedSayingWhy) {
  struct Case {
    const char* target;
    const char* fragment;
  } cases[] = {
      {"", "unknown printer target \"\" (expected file:PATH, command:CMD or none)"},
      {"lpt1.txt", "unknown printer target \"lpt1.txt\""},
      {"File:x", "unknown printer target"},  // the words are lower case
      {"file:", "no file name after file:"},
      {"command:", "no command after command:"},
      {"command:   ", "no command after command:"},
      {"nones", "unknown printer target"},
  };
  for (const auto& c : cases) {
    // Names the target in a failure message, since all cases share the same two checks.
    SCOPED_TRACE(c.target);
    std::string error;
    EXPECT_FALSE(MakePrinterSink(c.target, &error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace pc::dos
