#pragma once
// The work behind each service number of interrupt FEh, and which request
// fields each one returns. A handler runs on a scratch copy of the request;
// the dispatcher copies back only the fields ResultsOf names, so a handler
// that uses the registers for its own BIOS or DOS calls cannot disturb the
// caller's other fields.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "overlay/records/options_record.h"  // kVersionText
#include "overlay/service_numbers.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

class Screen;
class WindowManager;
class Sound;

// The main program's data a service works on. Subsystems not wired in are
// null; a service whose subsystem is missing returns every field unchanged.
struct ServiceContext {
  // The scratch text buffer of the date, time and version texts; the
  // overlay command line is built in it too.
  static constexpr uint16_t kTextBufferSize = 128;
  // Product name and id string, at fixed offsets.
  static constexpr uint16_t kFixedTextsSize = 32;
  static constexpr uint16_t kIdStringOffset = 24;

  pc::Memory& memory;
  pc::Cpu& cpu;
  Screen* screen = nullptr;
  WindowManager* windows = nullptr;
  Sound* sound = nullptr;
  bool noSnow = false;           // the CGA snow option, for video mode sets
  pc::FarPtr textBuffer{};       // kTextBufferSize bytes
  pc::FarPtr fixedTexts{};       // kFixedTextsSize bytes
  pc::FarPtr overlayBlock{};     // the live OverlayBlock
};

using ServiceHandler = std::function<void(pc::Regs&, ServiceContext&)>;

// Request fields a service hands back. kAl: an 8-bit result, returned in
// AL with AH = 0. kDs and kDi are the halves of P1, or plain values for
// the list services.
enum ResultField : uint8_t {
  kResultNone = 0,
  kResultAx = 1 << 0,
  kResultAl = 1 << 1,
  kResultBx = 1 << 2,
  kResultCx = 1 << 3,
  kResultDx = 1 << 4,
  kResultDs = 1 << 5,
  kResultDi = 1 << 6,
  kResultP1 = kResultDs | kResultDi,
};

// The result fields of service `number`; none for numbers outside the table.
uint8_t ResultsOf(uint8_t number);

// Copies the fields `results` names from `from` into `to`; the rest of
// `to` stays as it is.
void PlaceResults(uint8_t results, const pc::Regs& from, pc::Regs& to);

enum class ServiceState : uint8_t {
  kNoOperation,        // a number without a service: does nothing for good
  kWired,              // has its handler
  kAwaitingSubsystem,  // not wired yet: returns its registers unchanged
};

// A NUL-terminated text at a far address, at most `limit` characters.
std::string ReadText(pc::Memory& memory, pc::FarPtr at, size_t limit = 255);
// Writes `text` and a NUL; at most `size` bytes in all.
void WriteText(pc::Memory& memory, pc::FarPtr at, std::string_view text, size_t size);

inline constexpr std::string_view kProductName = "Dozuva VI Vodoza Dozoda";
inline constexpr std::string_view kIdString = "RKV";

class ServiceTable {
 public:
  // Every service that has its subsystem is wired to it; the others wait.
  ServiceTable();

  // Wires (or rewires) a service. 106 and 107 share one entry.
  void Set(uint8_t number, ServiceHandler handler);
  ServiceState state(uint8_t number) const;
  // The services left for subsystems still to be written.
  static std::span<const uint8_t> AwaitingSubsystem();

  // Runs the service on `r` (the dispatcher's scratch copy).
  void Run(uint8_t number, pc::Regs& r, ServiceContext& context) const;

 private:
  static uint8_t Entry(uint8_t number);
  std::array<ServiceHandler, kServiceCount> handlers_;
  std::array<ServiceState, kServiceCount> states_{};
};

}  // namespace kv
