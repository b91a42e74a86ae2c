#include "overlay/service_numbers.h"

#include <array>

namespace kv {
namespace {

constexpr ServiceInfo kServices[] = {
#define KV_SERVICE_INFO(name, number, text) {service::name, text},
    KV_SERVICE_TABLE(KV_SERVICE_INFO)
#undef KV_SERVICE_INFO
};
static_assert(std::size(kServices) == kServiceCount);

}  // namespace

std::span<const ServiceInfo> AllServices() { return kServices; }

std::string_view ServiceName(uint8_t number) {
  // The table is in number order; the test checks that every row sits at
  // its own index.
  if (number >= kServiceCount) return {};
  return kServices[number].name;
}

}  // namespace kv
