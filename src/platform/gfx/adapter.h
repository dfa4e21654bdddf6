#pragma once

#include <cstdint>
#include <string>

namespace platform::gfx {

// Identity of the graphics adapter the GL context runs on: the PCI vendor and
// device ids of the DRM device, or a fixed pseudo id when rendering falls back
// to a software rasterizer.
struct AdapterIdentity {
  uint32_t VendorId = 0;
  uint32_t DeviceId = 0;
  std::string Description;  // e.g. "llvmpipe (software)" or the DRM driver name
  bool Software = false;
};

// Pseudo ids reported for a software renderer.
constexpr uint32_t kSoftwareVendorId = 0xFFFF;
constexpr uint32_t kSoftwareDeviceId = 0x5357;

// The present adapter. Tests can pin it with OverrideAdapterIdentity.
AdapterIdentity GetAdapterIdentity();
void OverrideAdapterIdentity(const AdapterIdentity* identity);  // nullptr: back to the real one

// "0x%04x%04x" of vendor and device id, the form the settings file stores.
std::string FormatAdapterDeviceId(const AdapterIdentity& id);

}  // namespace platform::gfx
