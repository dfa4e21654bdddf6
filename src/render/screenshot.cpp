/*
 * Copies the front buffer into the shared ScreenshotSurface, then either encodes that surface as a
 * TGA or hands it to D3DX to save as a BMP. TakeScreenshot builds a dated path and leaves the rest
 * to SaveScreenshotFile, which picks the format from g_Windowed. The copy has to come first:
 * BuildTga reads whatever the surface holds and relies on CopyFrontBuffer having found it
 * non-null.
 */
#include "render/screenshot.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "platform/fs.h"
#include "render/renderer.h"

namespace {

// `path` with its extension replaced; empty when that cannot be done.
std::string WithExtension(const char* path, const char* extension) {
  // Room for a dot and the terminator even when the path has no extension yet, since
  // ReplaceExtension edits the buffer in place.
  std::vector<char> buffer(std::strlen(path) + std::strlen(extension) + 2);
  std::memcpy(buffer.data(), path, std::strlen(path) + 1);
  if (!ReplaceExtension(extension, buffer.data(), buffer.size())) return {};
  return buffer.data();
}

// The last presented picture in ScreenshotSurface.
bool CopyFrontBuffer() {
  if (!DeviceD3D || !ScreenshotSurface) return false;
  return SUCCEEDED(DeviceD3D->GetFrontBufferData(0, ScreenshotSurface));
}

// An uncompressed 32-bit TGA of ScreenshotSurface: the 18-byte header (image
// type 2, width, height, 32 bits), then the rows from the bottom up, each
// texel blue, green, red, alpha.
bool BuildTga(std::string* file) {
  gfx::D3DSURFACE_DESC desc;
  if (FAILED(ScreenshotSurface->GetDesc(&desc)) || desc.Format != gfx::D3DFMT_A8R8G8B8) return false;
  const uint32_t w = desc.Width, h = desc.Height;
  // The TGA header has only 16 bits each for width and height.
  if (w > 0xFFFF || h > 0xFFFF) return false;
  gfx::D3DLOCKED_RECT lr;
  if (FAILED(ScreenshotSurface->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY))) return false;
  // The zero fill also sets the header bytes not written below; byte 17 at 0 puts the origin at
  // the bottom left, hence the bottom-up rows. 640 x 480 gives 18 + 1228800 bytes.
  file->assign(18 + size_t(w) * h * 4, '\0');
  uint8_t* out = reinterpret_cast<uint8_t*>(file->data());
  out[2] = 2;
  out[12] = uint8_t(w), out[13] = uint8_t(w >> 8);
  out[14] = uint8_t(h), out[15] = uint8_t(h >> 8);
  out[16] = 32;
  uint8_t* row = out + 18;
  // Runs from h - 1 down to 0. Source rows are Pitch bytes apart, which may exceed w * 4, while
  // the file's rows are packed.
  for (uint32_t y = h; y-- > 0; row += size_t(w) * 4) {
    // A8R8G8B8 words lie in memory as blue, green, red, alpha.
    std::memcpy(row, static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, size_t(w) * 4);
  }
  ScreenshotSurface->UnlockRect();
  return true;
}

}  // namespace

ScreenshotTime LocalScreenshotTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ScreenshotTime t;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

std::string ScreenshotFileName(const ScreenshotTime& t) {
  // 7 March 2024, 09:05:03 gives "\ScrShot_070324_090503.TGA"; the leading backslash joins it to
  // the folder.
  char name[64];
  std::snprintf(name, sizeof name, "\\ScrShot_%02d%02d%02d_%02d%02d%02d.TGA", t.day % 100, t.month % 100,
                t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return name;
}

void TakeScreenshot() {
  TakeScreenshotAt(LocalScreenshotTime());
}

void TakeScreenshotAt(const ScreenshotTime& time) {
  std::string folder = UserDataFolderPath() + "\\ScreenShots";
  // A failure here is only logged; the save is still tried and reports its own result.
  if (!platform::CreateDirectory(folder))
    DebugLog("Screenshot folder \"%s\" could not be made\n", platform::ResolvePath(folder).c_str());
  std::string saved;
  if (SaveScreenshotFile((folder + ScreenshotFileName(time)).c_str(), &saved))
    DebugLog("Screenshot saved: %s\n", saved.c_str());
}

namespace {

// A failure's line, with the path as the file has or would have it.
void Failed(std::string* failure, const char* format, const char* path) {
  char line[400];
  std::snprintf(line, sizeof line, format, platform::ResolvePath(path).c_str());
  if (failure)
    *failure = line;
  else
    DebugLog("%s\n", line);
}

}  // namespace

bool SaveScreenshotFile(const char* path, std::string* saved, std::string* failure) {
  if (!path) return false;
  if (g_Windowed) {
    std::string file = WithExtension(path, "TGA");
    std::string bytes;
    // The order matters: no copy without a usable name, no encoding without a fresh copy. The
    // message uses `path` because `file` may be empty.
    if (file.empty() || !CopyFrontBuffer() || !BuildTga(&bytes)) {
      Failed(failure, "Screenshot %s: no picture", path);
      return false;
    }
    if (!platform::WriteFileAtomically(file, bytes)) {
      Failed(failure, "Screenshot %s could not be written", file.c_str());
      return false;
    }
    if (saved) *saved = platform::ResolvePath(file);
    return true;
  }
  std::string file = WithExtension(path, "BMP");
  if (file.empty() || !CopyFrontBuffer() ||
      FAILED(
          gfx::D3DXSaveSurfaceToFileA(file.c_str(), gfx::D3DXIFF_BMP, ScreenshotSurface, nullptr, nullptr))) {
    Failed(failure, "Screenshot %s could not be saved", path);
    return false;
  }
  if (saved) *saved = platform::ResolvePath(file);
  return true;
}
