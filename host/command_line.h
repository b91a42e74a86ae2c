#pragma once
// Command-line parsing shared by rkv and kvctl, so both report a bad
// command line the same way as their other errors: "PROGRAM: message" on
// stderr and exit status 2. --help and --version still print and exit 0.
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

namespace host {

inline constexpr int kExitUsageOrHostError = 2;

// Nothing when the program goes on; otherwise the status to exit with.
inline std::optional<int> ParseCommandLine(CLI::App& app, const std::string& program, int argc,
                                           const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << program << ": " << e.what() << "\n"
              << "Run " << program << " --help for more information.\n";
    return kExitUsageOrHostError;
  }
  return std::nullopt;
}

}  // namespace host
