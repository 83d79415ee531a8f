#pragma once

#include <set>
#include <string>

#include "engine/TextureFormat.h"

namespace engine {

enum class NPOTSupport { None = 0, Restricted = 1, Full = 2 };
enum class DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };

// What the engine knows of the machine and its graphics context. The renderer
// fills the graphics figures from the real context once it has one; until then
// (and in programs without a renderer) they keep these neutral defaults.
struct SystemInfo {
  int systemMemorySize = 0;    // MB
  int graphicsMemorySize = 0;  // MB
  std::string graphicsDeviceVersion;
  int graphicsShaderLevel = 0;
  int maxTextureSize = 0;
  NPOTSupport npotSupport = NPOTSupport::None;
  int processorCount = 0;
  int supportedRenderTargetCount = 0;
  bool supports3DTextures = false;
  bool supportsComputeShaders = false;
  bool supportsImageEffects = false;
  bool supportsInstancing = false;
  bool supportsRenderToCubemap = false;
  bool supportsShadows = false;
  // The texture formats the graphics context can show (empty without one).
  std::set<TextureFormat> supportedTextureFormats;
  bool SupportsTextureFormat(TextureFormat format) const { return supportedTextureFormats.count(format) != 0; }

  // Only for diagnostics.
  std::string deviceModel;
  std::string deviceName;
  DeviceType deviceType = DeviceType::Desktop;
  std::string deviceUniqueIdentifier;
  int graphicsDeviceID = 0;
  std::string graphicsDeviceName;
  std::string graphicsDeviceVendor;
  int graphicsDeviceVendorID = 0;
  std::string operatingSystem;
  std::string processorType;
  bool supportsAccelerometer = false;
  bool supportsLocationService = false;
  bool supportsSparseTextures = false;

  // The process's figures: the machine's own CPU and memory facts
  // (/proc/meminfo, processor count, uname) plus whatever the renderer set.
  static SystemInfo& Current();
};

}  // namespace engine
