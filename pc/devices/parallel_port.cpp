/*
 * Models the adapter's latches and works out the status from the levels the attached device
 * returns at the moment of the read. A control write that pulls nStrobe low hands over the byte
 * already latched, so data must be written first. Port and device point at each other, and Attach
 * keeps the two pointers paired. Port writes and InputsChanged end in CheckAck, which finds nAck
 * edges by comparing with the last sampled level.
 */
#include "pc/devices/parallel_port.h"

namespace pc {

ParallelPort::ParallelPort(Ports& ports, uint16_t base, std::function<void()> irq,
                           std::string_view owner)
    : base_(base), irq_(std::move(irq)) {
  portsReg_ = ports.Claim(
      owner, base_, 3, [this](uint16_t p) { return OnRead(p); },
      [this](uint16_t p, uint8_t v) { OnWrite(p, v); });
}

ParallelDevice::~ParallelDevice() {
  // Attach drops its pointer before sampling nAck, so the pure virtual Sense is not called on a
  // half-destroyed device.
  if (port_) port_->Attach(nullptr);
}

void ParallelDevice::InputsChanged() {
  if (port_) port_->CheckAck();
}

ParallelPort::~ParallelPort() { Attach(nullptr); }

void ParallelPort::Attach(ParallelDevice* device) {
  if (device_) device_->port_ = nullptr;
  if (device && device->port_ && device->port_ != this) device->port_->Attach(nullptr);
  device_ = device;
  if (device_) device_->port_ = this;
  // Resampling here keeps a change of device from counting as an nAck edge.
  lastAck_ = Sense().nAck;
}

uint8_t ParallelPort::ControlPins() const {
  // Strobe, AutoFeed and SelectIn are inverted by the adapter's drivers; Init is not.
  return uint8_t((control_ & 0x0F) ^ (kPinStrobe | kPinAutoFeed | kPinSelectIn));
}

PinsIn ParallelPort::Sense() {
  return device_ ? device_->Sense(data_, ControlPins()) : PinsIn{};
}

uint8_t ParallelPort::Status() {
  if (statusZero_) return 0x00;
  PinsIn p = Sense();
  uint8_t v = 0x07;
  if (p.nError) v |= 0x08;
  if (p.select) v |= 0x10;
  if (p.paperEnd) v |= 0x20;
  if (p.nAck) v |= 0x40;
  if (!p.busy) v |= 0x80;
  return v;
}

void ParallelPort::CheckAck() {
  bool ack = Sense().nAck;
  // An edge seen with bit 4 clear is still recorded below, so enabling the interrupt later does
  // not deliver it.
  if (lastAck_ && !ack && (control_ & 0x10) && irq_) irq_();
  lastAck_ = ack;
}

uint8_t ParallelPort::OnRead(uint16_t port) {
  switch (port - base_) {
    case 0: return latchBroken_ ? 0xFF : data_;
    case 1: {
      uint8_t v = Status();
      if (device_ && !statusZero_) device_->StatusPolled();
      return v;
    }
    default: return uint8_t(0xE0 | (control_ & 0x1F));
  }
}

void ParallelPort::OnWrite(uint16_t port, uint8_t value) {
  switch (port - base_) {
    case 0:
      if (!latchBroken_) data_ = value;
      break;
    case 1:
      break;  // the status register is input only
    default: {
      bool strobeWasHigh = ControlPins() & kPinStrobe;
      control_ = value & 0x1F;
      if (strobeWasHigh && !(ControlPins() & kPinStrobe) && device_) device_->Strobe(data_);
      break;
    }
  }
  CheckAck();
}

}  // namespace pc
