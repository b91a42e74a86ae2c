#include <array>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/core/machine_events.h"

namespace pc {
namespace {

// BIOS words per set-1 make code: plain, shifted, with Ctrl, with Alt.
// 0 = the combination gives no key. A character F0h marks a combination
// only the enhanced functions (10h/11h) return.
struct KeyRow {
  uint16_t plain, shift, ctrl, alt;
};

constexpr KeyRow Letter(uint8_t scan, char lower) {
  return {uint16_t(scan << 8 | uint8_t(lower)), uint16_t(scan << 8 | uint8_t(lower - 32)),
          uint16_t(scan << 8 | uint8_t(lower - 'a' + 1)), uint16_t(scan << 8)};
}
constexpr KeyRow Fn(uint8_t n) {  // F1..F10
  return {uint16_t((0x3B + n) << 8), uint16_t((0x54 + n) << 8), uint16_t((0x5E + n) << 8),
          uint16_t((0x68 + n) << 8)};
}

constexpr std::array<KeyRow, 0x59> kKeys = [] {
  std::array<KeyRow, 0x59> t{};
  t[0x01] = {0x011B, 0x011B, 0x011B, 0x01F0};
  const char digits[] = "1234567890";
  const char shifted[] = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) {
    uint16_t s = uint16_t((0x02 + i) << 8);
    t[0x02 + i] = {uint16_t(s | uint8_t(digits[i])), uint16_t(s | uint8_t(shifted[i])), 0,
                   uint16_t((0x78 + i) << 8)};
  }
  t[0x03].ctrl = 0x0300;  // Ctrl-@: NUL
  t[0x07].ctrl = 0x071E;  // Ctrl-^
  t[0x0C] = {0x0C2D, 0x0C5F, 0x0C1F, 0x8200};
  t[0x0D] = {0x0D3D, 0x0D2B, 0, 0x8300};
  t[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0x0EF0};
  t[0x0F] = {0x0F09, 0x0F00, 0x9400, 0xA500};
  const char top[] = "qwertyuiop", mid[] = "asdfghjkl", low[] = "zxcvbnm";
  for (int i = 0; i < 10; ++i) t[0x10 + i] = Letter(uint8_t(0x10 + i), top[i]);
  for (int i = 0; i < 9; ++i) t[0x1E + i] = Letter(uint8_t(0x1E + i), mid[i]);
  for (int i = 0; i < 7; ++i) t[0x2C + i] = Letter(uint8_t(0x2C + i), low[i]);
  t[0x1A] = {0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0};
  t[0x1B] = {0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0};
  t[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0};
  t[0x27] = {0x273B, 0x273A, 0, 0x27F0};
  t[0x28] = {0x2827, 0x2822, 0, 0x28F0};
  t[0x29] = {0x2960, 0x297E, 0, 0x29F0};
  t[0x2B] = {0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0};
  t[0x33] = {0x332C, 0x333C, 0, 0x33F0};
  t[0x34] = {0x342E, 0x343E, 0, 0x34F0};
  t[0x35] = {0x352F, 0x353F, 0, 0x35F0};
  t[0x37] = {0x372A, 0x372A, 0x9600, 0x37F0};
  t[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};
  for (int i = 0; i < 10; ++i) t[0x3B + i] = Fn(uint8_t(i));
  // Keypad: plain is the cursor key, shift the digit (NumLock swaps them).
  t[0x47] = {0x4700, 0x4737, 0x7700, 0};
  t[0x48] = {0x4800, 0x4838, 0x8D00, 0};
  t[0x49] = {0x4900, 0x4939, 0x8400, 0};
  t[0x4A] = {0x4A2D, 0x4A2D, 0x8E00, 0x4AF0};
  t[0x4B] = {0x4B00, 0x4B34, 0x7300, 0};
  t[0x4C] = {0x4CF0, 0x4C35, 0x8F00, 0};
  t[0x4D] = {0x4D00, 0x4D36, 0x7400, 0};
  t[0x4E] = {0x4E2B, 0x4E2B, 0x9000, 0x4EF0};
  t[0x4F] = {0x4F00, 0x4F31, 0x7500, 0};
  t[0x50] = {0x5000, 0x5032, 0x9100, 0};
  t[0x51] = {0x5100, 0x5133, 0x7600, 0};
  t[0x52] = {0x5200, 0x5230, 0x9200, 0};
  t[0x53] = {0x5300, 0x532E, 0x9300, 0};
  t[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};
  t[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};
  return t;
}();

// Grey keys (E0 prefix): plain, with Ctrl, with Alt. Shift does not change them.
struct GreyRow {
  uint8_t scan;
  uint16_t plain, ctrl, alt;
};
constexpr GreyRow kGrey[] = {
    {0x1C, 0xE00D, 0xE00A, 0xA600}, {0x35, 0xE02F, 0x9500, 0xA400},
    {0x47, 0x47E0, 0x77E0, 0x9700}, {0x48, 0x48E0, 0x8DE0, 0x9800},
    {0x49, 0x49E0, 0x84E0, 0x9900}, {0x4B, 0x4BE0, 0x73E0, 0x9B00},
    {0x4D, 0x4DE0, 0x74E0, 0x9D00}, {0x4F, 0x4FE0, 0x75E0, 0x9F00},
    {0x50, 0x50E0, 0x91E0, 0xA000}, {0x51, 0x51E0, 0x76E0, 0xA100},
    {0x52, 0x52E0, 0x92E0, 0xA200}, {0x53, 0x53E0, 0x93E0, 0xA300},
};

// Keypad digit of each Alt+keypad make code, -1 for the others.
int KeypadDigit(uint8_t scan) {
  switch (scan) {
    case 0x52: return 0;
    case 0x4F: return 1;
    case 0x50: return 2;
    case 0x51: return 3;
    case 0x4B: return 4;
    case 0x4C: return 5;
    case 0x4D: return 6;
    case 0x47: return 7;
    case 0x48: return 8;
    case 0x49: return 9;
    default: return -1;
  }
}

bool IsLetter(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32);
}

}  // namespace

void Bios::Beep() {
  // Speaker on from timer 2 at about 900 Hz for a twentieth of a second.
  ports_.Out(0x43, 0xB6);
  ports_.Out(0x42, 0x33);
  ports_.Out(0x42, 0x05);
  uint8_t b = ports_.In(0x61);
  ports_.Out(0x61, uint8_t(b | 0x03));
  clock_.Advance(Clock::FromMs(50));
  ports_.Out(0x61, uint8_t(b & ~0x03));
}

void Bios::Int09(Regs&) {
  const bool at = profile_.keyboard == KeyboardKind::kAt;
  uint8_t code = ports_.In(0x60);
  if (!at) {
    // XT keyboard: a pulse on 61h bit 7 clears the shift register for the next code.
    uint8_t b = ports_.In(0x61);
    ports_.Out(0x61, uint8_t(b | 0x80));
    ports_.Out(0x61, b);
  } else {
    // The keyboard intercept lets a resident program change or eat the code.
    Regs hook;
    hook.SetAh(0x4F);
    hook.SetAl(code);
    hook.SetCf(true);
    cpu_.Int(0x15, hook);
    if (!hook.Cf()) {
      Eoi(false);
      return;
    }
    code = hook.Al();
  }
  ProcessScan(code);
}

void Bios::ProcessScan(uint8_t code) {
  const uint16_t seg = kBdaSeg;
  uint8_t f1 = mem_.Read8(seg, kBdaKbFlags), f2 = mem_.Read8(seg, kBdaKbFlags2),
          f3 = mem_.Read8(seg, kBdaKbStatus);
  auto save = [&] {
    mem_.Write8(seg, kBdaKbFlags, f1);
    mem_.Write8(seg, kBdaKbFlags2, f2);
    mem_.Write8(seg, kBdaKbStatus, f3);
  };
  auto done = [&] {
    save();
    Eoi(false);
  };

  // Controller answers and overruns are not keys.
  if (code == 0x00 || code == 0xFF || code == 0xFA || code == 0xFE) {
    if (code == 0x00 || code == 0xFF) Beep();
    return done();
  }
  if (code == 0xE0) {
    f3 |= kKs3E0;
    return done();
  }
  if (code == 0xE1) {
    f3 |= kKs3E1;
    return done();
  }
  const bool e0 = f3 & kKs3E0;
  const bool e1 = f3 & kKs3E1;
  f3 &= uint8_t(~kKs3E0);
  const bool brk = code & 0x80;
  const uint8_t scan = code & 0x7F;

  if (e1) {
    // Pause sends E1 1D 45 E1 9D C5: only the 45 make means anything.
    if (code == 0xC5) f3 &= uint8_t(~kKs3E1);
    if (code != 0x45) return done();
    f3 &= uint8_t(~kKs3E1);
  }

  // Any make code ends a pause, and is used up doing it.
  if ((f2 & kKf2Pause) && !brk) {
    f2 &= uint8_t(~kKf2Pause);
    return done();
  }

  // Shift keys. E0 2A / E0 36 are the keyboard's own fake shifts.
  if (scan == 0x2A || scan == 0x36) {
    if (e0) return done();
    uint8_t bit = scan == 0x2A ? kKfLeftShift : kKfRightShift;
    f1 = brk ? uint8_t(f1 & ~bit) : uint8_t(f1 | bit);
    return done();
  }
  if (scan == 0x1D || scan == 0x38) {
    const bool ctrl = scan == 0x1D;
    if (e0)
      f3 = brk ? uint8_t(f3 & ~(ctrl ? kKs3RightCtrl : kKs3RightAlt))
               : uint8_t(f3 | (ctrl ? kKs3RightCtrl : kKs3RightAlt));
    else
      f2 = brk ? uint8_t(f2 & ~(ctrl ? kKf2LeftCtrl : kKf2LeftAlt))
               : uint8_t(f2 | (ctrl ? kKf2LeftCtrl : kKf2LeftAlt));
    bool any = ctrl ? ((f2 & kKf2LeftCtrl) || (f3 & kKs3RightCtrl))
                    : ((f2 & kKf2LeftAlt) || (f3 & kKs3RightAlt));
    uint8_t bit = ctrl ? kKfCtrl : kKfAlt;
    f1 = any ? uint8_t(f1 | bit) : uint8_t(f1 & ~bit);
    if (!ctrl && brk && !any) {
      // Releasing Alt delivers the character typed on the keypad.
      uint8_t typed = mem_.Read8(seg, kBdaAltKeypad);
      mem_.Write8(seg, kBdaAltKeypad, 0);
      if (typed && !StoreKey(typed)) Beep();
    }
    return done();
  }

  const bool ctrl = f1 & kKfCtrl, alt = f1 & kKfAlt, shift = f1 & (kKfLeftShift | kKfRightShift);

  // Toggle keys change state once per press, not on typematic repeats.
  struct Toggle {
    uint8_t scan, state, down;
  };
  static constexpr Toggle kToggles[] = {
      {0x3A, kKfCaps, kKf2CapsDown}, {0x45, kKfNum, kKf2NumDown}, {0x46, kKfScroll, kKf2ScrollDown}};
  for (const Toggle& t : kToggles) {
    if (scan != t.scan || e0 || e1) continue;
    if (brk) {
      f2 &= uint8_t(~t.down);
      return done();
    }
    if (ctrl && scan == 0x45) {  // Ctrl-NumLock: pause on keyboards without a Pause key
      break;
    }
    if (ctrl && scan == 0x46) break;  // Ctrl-ScrollLock: Break
    if (!(f2 & t.down)) f1 ^= t.state;
    f2 |= t.down;
    return done();
  }

  if (brk) {
    if (scan == 0x52) f2 &= uint8_t(~kKf2InsDown);
    if (scan == 0x54 && !e0 && (f2 & kKf2SysReq)) {
      f2 &= uint8_t(~kKf2SysReq);
      save();
      Eoi(false);
      Regs r;
      r.SetAx(0x8501);  // SysReq released
      cpu_.Int(0x15, r);
      return;
    }
    return done();
  }

  // Pause: hold here, serving interrupts, until the next key press.
  if ((e1 && scan == 0x45) || (!e0 && ctrl && scan == 0x45)) {
    f2 |= kKf2Pause;
    done();
    WaitUntil([&] { return !(mem_.Read8(seg, kBdaKbFlags2) & kKf2Pause); }, UINT64_MAX);
    return;
  }
  // Ctrl-Break: empty the buffer, flag it, let INT 1Bh know, leave a null key.
  if ((e0 && scan == 0x46) || (!e0 && ctrl && scan == 0x46)) {
    FlushKeys();
    mem_.Write8(seg, kBdaBreak, 0x80);
    done();
    Regs r;
    cpu_.Int(0x1B, r);
    StoreKey(0x0000);
    return;
  }
  // Ctrl-Alt-Del: a warm reboot.
  if (ctrl && alt && scan == 0x53) {
    mem_.Write16(seg, kBdaResetFlag, kWarmBootMagic);
    done();
    throw RebootRequest{true};
  }
  // Print screen: Shift-PrtSc on the old keyboard, the PrtSc key on the new one.
  if ((e0 && scan == 0x37 && !ctrl) ||
      (!e0 && scan == 0x37 && shift && profile_.keyboard == KeyboardKind::kXt)) {
    done();
    Regs r;
    cpu_.Int(0x05, r);
    return;
  }
  if (scan == 0x54 && !e0) {  // SysReq pressed
    if (!(f2 & kKf2SysReq)) {
      f2 |= kKf2SysReq;
      done();
      Regs r;
      r.SetAx(0x8500);
      cpu_.Int(0x15, r);
      return;
    }
    return done();
  }

  uint16_t word = 0;
  if (e0) {
    for (const GreyRow& g : kGrey) {
      if (g.scan == scan) word = alt ? g.alt : ctrl ? g.ctrl : g.plain;
    }
    if (scan == 0x52 && !alt && !ctrl) {
      if (!(f2 & kKf2InsDown)) f1 ^= kKfInsert;
      f2 |= kKf2InsDown;
    }
  } else if (scan < kKeys.size()) {
    const KeyRow& k = kKeys[scan];
    const bool keypad = scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
    if (keypad && alt) {
      int d = KeypadDigit(scan);
      if (d >= 0) {
        mem_.Write8(seg, kBdaAltKeypad, uint8_t(mem_.Read8(seg, kBdaAltKeypad) * 10 + d));
        return done();
      }
    }
    if (alt) {
      word = k.alt;
    } else if (ctrl) {
      word = k.ctrl;
    } else if (keypad) {
      bool digits = bool(f1 & kKfNum) != shift;
      word = digits ? k.shift : k.plain;
      if (scan == 0x52 && !digits) {
        if (!(f2 & kKf2InsDown)) f1 ^= kKfInsert;
        f2 |= kKf2InsDown;
      }
    } else if (IsLetter(scan)) {
      word = (shift != bool(f1 & kKfCaps)) ? k.shift : k.plain;
    } else {
      word = shift ? k.shift : k.plain;
    }
  }
  save();
  if (word != 0 && !StoreKey(word)) Beep();  // a full buffer drops the key
  Eoi(false);
}

}  // namespace pc
