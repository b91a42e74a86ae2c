/*
 * Decodes each update into a scratch copy and adopts it only on success, so a malformed one leaves
 * screen, validity and version as they were.
 */
#include "controller/screen_model.h"

namespace ctl {

std::optional<size_t> ScreenModel::ApplyUpdate(std::span<const uint8_t> data, bool fromZeros) {
  ScreenState work = state_;
  if (fromZeros) work.cells.fill(0);
  const auto used = DecodeScreenUpdate(data, work);
  if (used) {
    state_ = work;
    valid_ = true;
    ++version_;
  }
  return used;
}

void ScreenModel::Clear() {
  state_.cells.fill(0);
  valid_ = false;
  ++version_;
}

void ScreenModel::Begin() { backup_ = Saved{state_, valid_}; }

void ScreenModel::Commit() { backup_.reset(); }

void ScreenModel::Revert() {
  if (!backup_) return;
  // The version moves forward, and only when the saved state differs.
  if (!(backup_->state == state_)) ++version_;
  state_ = backup_->state;
  valid_ = backup_->valid;
  backup_.reset();
}

}  // namespace ctl
