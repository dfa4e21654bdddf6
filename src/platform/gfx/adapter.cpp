/*
 * Identifies the display adapter from the PCI ids that Linux exposes under sysfs, with a fixed
 * software identity as the fallback. GetAdapterIdentity returns the pinned override when one is
 * set and otherwise scans again on every call, as no result is cached. The mutex guards only the
 * override and is released before the scan.
 */
#include "platform/gfx/adapter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace platform::gfx {
namespace {

std::mutex g_Mutex;
std::optional<AdapterIdentity> g_Override;

bool ReadHex(const std::filesystem::path& p, uint32_t* out) {
  std::ifstream f(p);
  std::string s;
  if (!(f >> s)) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 16);
  // No hex digits at all means failure, and *out stays as it was. Base 16 also takes a "0x"
  // prefix, so "0x10de" gives 0x10DE.
  if (end == s.c_str()) return false;
  *out = uint32_t(v);
  return true;
}

AdapterIdentity SoftwareAdapter() {
  AdapterIdentity id;
  id.VendorId = kSoftwareVendorId;
  id.DeviceId = kSoftwareDeviceId;
  id.Description = "llvmpipe (software)";
  id.Software = true;
  return id;
}

AdapterIdentity DetectAdapter() {
  const char* sw = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty or starting with '0' leaves detection on; "1" or "true" forces the software
  // identity.
  if (sw && *sw && *sw != '0') return SoftwareAdapter();

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path drm("/sys/class/drm");
  if (!fs::is_directory(drm, ec)) return SoftwareAdapter();

  std::optional<AdapterIdentity> first;
  for (const auto& entry : fs::directory_iterator(drm, ec)) {
    std::string name = entry.path().filename().string();
    // card0, card1, ... (not the connector entries such as card0-HDMI-A-1)
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
    fs::path dev = entry.path() / "device";
    AdapterIdentity id;
    if (!ReadHex(dev / "vendor", &id.VendorId) || !ReadHex(dev / "device", &id.DeviceId)) continue;
    fs::path driver = fs::read_symlink(dev / "driver", ec);
    // The driver link's last path component is the name; when the link cannot be read, the card's
    // entry name stands in.
    id.Description = ec ? name : driver.filename().string();
    uint32_t boot_vga = 0;
    if (ReadHex(dev / "boot_vga", &boot_vga) && boot_vga == 1) return id;
    // Kept in case no card reports boot_vga as 1.
    if (!first) first = id;
  }
  return first ? *first : SoftwareAdapter();
}

}  // namespace

AdapterIdentity GetAdapterIdentity() {
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Override) return *g_Override;
  }
  return DetectAdapter();
}

void OverrideAdapterIdentity(const AdapterIdentity* identity) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  if (identity)
    g_Override = *identity;
  else
    g_Override.reset();
}

std::string FormatAdapterDeviceId(const AdapterIdentity& id) {
  char buf[32];
  // The masks hold each id to four digits: 0x8086 and 0x3E92 give "0x80863e92".
  std::snprintf(buf, sizeof buf, "0x%04x%04x", id.VendorId & 0xFFFF, id.DeviceId & 0xFFFF);
  return buf;
}

}  // namespace platform::gfx
