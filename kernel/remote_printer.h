#pragma once
// Print jobs at the Controller: the print job's Controller end, carried by
// the session's PrintOpen, PrintData and PrintCancel requests and its
// FileQuery.
#include <cstdint>
#include <string_view>

#include "output/print_job.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

namespace kv {

class RemoteLink;

class RemotePrinter final : public ControllerPrinter {
 public:
  // `liveBlock`: the OverlayBlock in use, where the session keeps the
  // Controller's printer flags.
  RemotePrinter(RemoteLink& link, pc::Memory& memory, const pc::FarPtr* liveBlock)
      : link_(link), memory_(memory), liveBlock_(liveBlock) {}

  bool SessionActive() override;
  bool HasPrinter(int n) override;
  int RemotePrintOpen(int printer, std::string_view fileName, bool append) override;
  int RemotePrintChar(uint8_t ch) override;
  int RemotePrintFlush() override;
  int RemotePrintCancel() override;
  int RemoteFileCheck(std::string_view path) override;

 private:
  RemoteLink& link_;
  pc::Memory& memory_;
  const pc::FarPtr* liveBlock_;
};

}  // namespace kv
