/*
 * Pins down the command line parsers with tables and single lines of input and their exact
 * results. Blanks count in these comparisons, because the parsers hand back the text around a word
 * or redirection as typed. SplitCommand is run with the shell's own list of built-in names, so its
 * cases depend on that list as well. Failures in the tables print the input that caused them.
 */
#include "modules/command/command_text.h"

#include <gtest/gtest.h>

#include "modules/command/shell.h"

namespace cmd {
namespace {

TEST(Tokenize, SplitsAtDelimitersAndSwitches) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {
      {"  a  b\tc ", {"a", "b", "c"}},
      {"a,b;c=d", {"a", "b", "c", "d"}},
      {"*.TXT/W/P", {"*.TXT", "/W", "/P"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokenize(c.in), c.out) << c.in;
}

TEST(SplitCommand, EndsTheWordWhereDosDoes) {
  struct Case {
    const char* in;
    const char* name;
    const char* rest;
  } cases[] = {
      {"dir /w", "dir", " /w"},
      {"DIR/W", "DIR", "/W"},
      {"cd..", "cd", ".."},
      {"CD\\DOS", "CD", "\\DOS"},
      {"echo.", "echo", "."},
      {"  C:\\DOS\\FOO.EXE a b", "C:\\DOS\\FOO.EXE", " a b"},
      {"FOO.BAT>OUT", "FOO.BAT", ">OUT"},
      {"PATH=C:\\DOS", "PATH", "=C:\\DOS"},
  };
  for (const Case& c : cases) {
    // "cd" and "echo" must be in the list for their words to end at '.' or '\'; "FOO" must not be,
    // or "FOO.BAT" would be cut.
    CommandSplit s = SplitCommand(c.in, &Shell::IsBuiltin);
    EXPECT_EQ(s.name, c.name) << c.in;
    EXPECT_EQ(s.rest, c.rest) << c.in;
  }
}

TEST(DriveChange, OnlyALetterAndAColon) {
  EXPECT_EQ(DriveChange("a:"), 0);
  EXPECT_EQ(DriveChange("D:"), 3);
  // Three characters: a path to the root, not a bare drive.
  EXPECT_FALSE(DriveChange("D:\\"));
  EXPECT_FALSE(DriveChange("1:"));
}

TEST(ParseRedirection, TakesFilesOutOfTheLine) {
  Redirection r = ParseRedirection("DIR /W >> LIST.TXT < IN.TXT");
  // Two blanks remain, the one before ">>" and the one between the file name and '<'.
  EXPECT_EQ(r.command, "DIR /W  ");
  EXPECT_EQ(r.output, "LIST.TXT");
  EXPECT_TRUE(r.append);
  EXPECT_EQ(r.input, "IN.TXT");
  Redirection p = ParseRedirection("TYPE A.TXT | MORE");
  EXPECT_TRUE(p.pipe);
  EXPECT_EQ(p.command, "TYPE A.TXT ");
  Redirection o = ParseRedirection("ECHO HI>OUT");
  EXPECT_EQ(o.command, "ECHO HI");
  EXPECT_EQ(o.output, "OUT");
  EXPECT_FALSE(o.append);
}

TEST(ParseShellSwitches, ReadsTheInterpretersOwnLine) {
  ShellSwitches s = ParseShellSwitches(" C:\\ /P /E:512");
  EXPECT_TRUE(s.permanent);
  EXPECT_EQ(s.envBytes, 512);
  EXPECT_FALSE(s.runThenExit);

  ShellSwitches d = ParseShellSwitches(" /P /D /C C:\\RKV\\RKV.EXE /AP");
  EXPECT_TRUE(d.permanent);
  EXPECT_TRUE(d.skipAutoexec);
  EXPECT_EQ(d.command, "C:\\RKV\\RKV.EXE /AP");
  ShellSwitches c = ParseShellSwitches(" /c DIR /W /P");
  EXPECT_TRUE(c.runThenExit);
  EXPECT_EQ(c.command, "DIR /W /P");  // switches after /C belong to the command
  EXPECT_FALSE(c.permanent);

  // The command may start right against the switch letter.
  ShellSwitches k = ParseShellSwitches("/KECHO HI");
  EXPECT_TRUE(k.runThenPrompt);
  EXPECT_EQ(k.command, "ECHO HI");
}

TEST(ParseIf, AllThreeFormsAndNot) {
  auto e = ParseIf(" NOT ERRORLEVEL 2 GOTO END");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, IfClause::Kind::kErrorLevel);
  EXPECT_TRUE(e->negate);
  EXPECT_EQ(e->left, "2");
  EXPECT_EQ(e->command, "GOTO END");

  auto x = ParseIf("exist C:\\*.BAT echo yes");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->kind, IfClause::Kind::kExist);
  EXPECT_EQ(x->left, "C:\\*.BAT");

  // ParseIf does not expand anything, so "%1" stays as text and the quotes count as part of both
  // sides.
  auto c = ParseIf("\"%1\"==\"\" echo none");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, IfClause::Kind::kCompare);
  EXPECT_EQ(c->left, "\"%1\"");
  EXPECT_EQ(c->right, "\"\"");
  EXPECT_EQ(c->command, "echo none");
}

TEST(ParseIf, MalformedClausesAreSyntaxErrors) {
  // Each entry lacks a needed piece. In "a== echo" the blanks after "==" are skipped, so "echo"
  // becomes the right side and no command is left.
  for (const char* bad : {"", "ERRORLEVEL x echo", "ERRORLEVEL 1", "==b echo", "a== echo", "a==b",
                          "EXIST", "NOT"})
    EXPECT_FALSE(ParseIf(bad)) << bad;
}

}  // namespace
}  // namespace cmd
