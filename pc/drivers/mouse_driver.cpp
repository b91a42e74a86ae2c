/*
 * Tracks a pointer, button history and motion from host reports, and serves them to programs
 * through INT 33h. Nothing runs in the background: Int33 first calls Poll, which compares the
 * newest report with the previous one, and then dispatches on AX. Counts of motion and button
 * changes therefore come from differences between successive polls and build up until a program
 * reads them. Install has to run before a program can reach the driver, and the object must
 * outlive the stub, which holds its address.
 */
#include "pc/drivers/mouse_driver.h"

namespace pc::drivers {
namespace {
// Cell 79 becomes pixel 632, inside the default limit of 639.
constexpr int kCellPixels = 8;
constexpr int kMickeysPerPixel = 1;
}  // namespace

MouseDriver::MouseDriver(Memory& mem, Cpu& cpu, const MouseDriverProfile& profile, MouseKind kind,
                         std::function<host::MouseReport()> host)
    : mem_(mem), cpu_(cpu), profile_(profile), kind_(kind), host_(std::move(host)), owner_(cpu.NewOwner()) {
  // This already calls the host function once, so the host side must be ready when the driver is
  // built.
  Reset();
}

MouseDriver::~MouseDriver() { cpu_.RemoveOwner(owner_); }

uint8_t MouseDriver::TypeCode(MouseKind kind) {
  switch (kind) {
    case MouseKind::kBus: return 1;
    case MouseKind::kSerial: return 2;
    case MouseKind::kInPort: return 3;
    case MouseKind::kPs2: return 4;
    default: return 0;
  }
}

uint8_t MouseDriver::DefaultIrq(MouseKind kind) {
  switch (kind) {
    case MouseKind::kSerial: return 4;  // COM1
    case MouseKind::kBus:
    case MouseKind::kInPort: return 5;
    default: return 0;  // the PS/2 port's line is the driver's business
  }
}

void MouseDriver::Install(FarPtr entry) {
  cpu_.InstallStub(entry, [this](Regs& r) { Int33(r); }, owner_);
  cpu_.SetVector(0x33, entry);
}

// The limits and haveLast_ must be set before the closing Poll, which clamps to the limits and
// must not count the jump from mid-screen as motion. buttons_ is left alone, so a button held
// through a reset is not logged as a new press.
void MouseDriver::Reset() {
  minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  x_ = 320, y_ = 100;
  cursor_ = -1;
  for (auto& p : presses_) p = ButtonLog{};
  for (auto& p : releases_) p = ButtonLog{};
  mickeyX_ = mickeyY_ = 0;
  handlerMask_ = 0;
  handler_ = FarPtr{};
  haveLast_ = false;
  Poll();
}

void MouseDriver::Poll() {
  if (!host_) return;
  host::MouseReport now = host_();
  // The pointer moves only when the report changes; otherwise a position set by function 4 would
  // be undone at the next call.
  if (haveLast_ && (now.x != last_.x || now.y != last_.y)) {
    int nx = Clamp(now.x * kCellPixels, minX_, maxX_), ny = Clamp(now.y * kCellPixels, minY_, maxY_);
    // Motion is measured between clamped positions. From 320, a report of cell 10 adds 80 - 320 =
    // -240, and pushing on against a limit adds nothing.
    mickeyX_ += (nx - x_) * kMickeysPerPixel;
    mickeyY_ += (ny - y_) * kMickeysPerPixel;
    x_ = nx, y_ = ny;
  }
  if (!haveLast_) {
    // The first report places the pointer without counting motion.
    if (now.x || now.y) x_ = Clamp(now.x * kCellPixels, minX_, maxX_), y_ = Clamp(now.y * kCellPixels, minY_, maxY_);
  }
  for (int b = 0; b < 3; ++b) {
    const uint8_t bit = uint8_t(1 << b);
    // Only a change of the bit counts, and the position stored is the one just updated above.
    if ((now.buttons & bit) && !(buttons_ & bit)) presses_[b] = {uint16_t(presses_[b].count + 1), x_, y_};
    if (!(now.buttons & bit) && (buttons_ & bit)) releases_[b] = {uint16_t(releases_[b].count + 1), x_, y_};
  }
  buttons_ = now.buttons & 7;
  last_ = now;
  haveLast_ = true;
}

void MouseDriver::Int33(Regs& r) {
  Poll();
  auto logReply = [&](ButtonLog* log) {
    // A button number past 2 is read as button 0. Reading clears the count but keeps the position.
    int b = r.Bx() < 3 ? r.Bx() : 0;
    r.SetAx(buttons_);
    r.SetBx(log[b].count);
    r.SetCx(uint16_t(log[b].x));
    r.SetDx(uint16_t(log[b].y));
    log[b].count = 0;
  };
  switch (r.Ax()) {
    case 0x0000:
    case 0x0021:
      Reset();
      r.SetAx(0xFFFF);
      r.SetBx(profile_.resetBx);
      return;
    case 0x0001:
      // Hides nest and shows do not: from 0, two hides give -2, and one show leaves -1, still
      // hidden.
      if (cursor_ < 0) ++cursor_;
      return;
    case 0x0002:
      --cursor_;
      return;
    case 0x0003:
      r.SetBx(buttons_);
      r.SetCx(uint16_t(x_));
      r.SetDx(uint16_t(y_));
      return;
    case 0x0004:
      // The values are signed, so FFFFh is -1 and ends at the lower limit.
      x_ = Clamp(int16_t(r.Cx()), minX_, maxX_);
      y_ = Clamp(int16_t(r.Dx()), minY_, maxY_);
      return;
    case 0x0005: return logReply(presses_);
    case 0x0006: return logReply(releases_);
    case 0x0007:
    case 0x0008: {
      int lo = int16_t(r.Cx()), hi = int16_t(r.Dx());
      // Limits given in reverse are swapped, and a pointer outside them is pulled in at once.
      if (lo > hi) std::swap(lo, hi);
      if (r.Ax() == 7) {
        minX_ = lo, maxX_ = hi;
        x_ = Clamp(x_, lo, hi);
      } else {
        minY_ = lo, maxY_ = hi;
        y_ = Clamp(y_, lo, hi);
      }
      return;
    }
    case 0x000A:
      return;  // text cursor masks: the host draws its own pointer
    case 0x000B:
      r.SetCx(uint16_t(int16_t(mickeyX_)));
      r.SetDx(uint16_t(int16_t(mickeyY_)));
      mickeyX_ = mickeyY_ = 0;
      return;
    case 0x000C:
      handlerMask_ = r.Cx();
      handler_ = FarPtr{r.Dx(), r.es};
      return;
    case 0x0024:
      r.SetBx(profile_.version);
      r.SetCh(TypeCode(kind_));
      // FFh in the profile means no override.
      r.SetCl(profile_.irq != 0xFF ? profile_.irq : DefaultIrq(kind_));
      return;
    default:
      return;  // functions the driver lacks leave the registers alone
  }
}

}  // namespace pc::drivers
