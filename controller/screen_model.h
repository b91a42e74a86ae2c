#pragma once
// The Controller's copy of the Remote's 80x25 text screen, kept equal to the
// Remote's shadow screen: updated from ScreenUpdate commands, with the state
// before an exchange kept until the exchange is known to have counted at the
// Remote.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/protocol/screen_decoder.h"

namespace ctl {

using protocol::DecodeScreenUpdate;
using protocol::kScreenBytes;
using protocol::kScreenCells;
using protocol::kScreenColumns;
using protocol::kScreenRows;
using protocol::ScreenState;

class ScreenModel {
 public:
  const ScreenState& State() const { return state_; }
  uint8_t Char(int cell) const { return state_.cells[size_t(Wrap(cell)) * 2]; }
  uint8_t Attribute(int cell) const { return state_.cells[size_t(Wrap(cell)) * 2 + 1]; }
  // True once an update has been applied since the last Clear.
  bool Valid() const { return valid_; }
  // Bumped on every change, for redraws.
  uint64_t Version() const { return version_; }

  // `fromZeros`: the Remote cleared its shadow before encoding, so the
  // update applies to an all-zero screen (the cursor is kept).
  std::optional<size_t> ApplyUpdate(std::span<const uint8_t> data, bool fromZeros = false);
  // The Remote zeroed its shadow: the next update is against zeros. The
  // cursor stays, as the Remote's remembered cursor does.
  void Clear();

  // Exchange bracket: Begin before applying a packet's update, then Commit
  // when the Remote proved it saw the acknowledgement, else Revert.
  void Begin();
  void Commit();
  void Revert();
  bool Pending() const { return backup_.has_value(); }

 private:
  static int Wrap(int cell) { return ((cell % kScreenCells) + kScreenCells) % kScreenCells; }
  struct Saved {
    ScreenState state;
    bool valid;
  };
  ScreenState state_;
  bool valid_ = false;
  uint64_t version_ = 0;
  std::optional<Saved> backup_;
};

}  // namespace ctl
