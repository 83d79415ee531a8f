// The WAV reader of audio clips: any bytes either give a clip whose samples
// are all in [-1, 1) or throw std::runtime_error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/AssetBundleDecoder.h"
#include "engine/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<engine::Object> asset;
  try {
    asset = engine::AssetBundleDecoder::Decode("fuzz.wav", engine::AssetKind::AudioClip,
                                               std::span<const std::uint8_t>(data, size), {});
  } catch (const std::runtime_error&) {
    return 0;
  }
  auto clip = std::dynamic_pointer_cast<engine::AudioClip>(asset);
  if (!clip || clip->samples() <= 0 || clip->channels() <= 0 || clip->frequency() <= 0) std::abort();
  std::vector<float> samples(static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels()));
  clip->GetData(samples, 0);
  for (float sample : samples)
    if (!(sample >= -1.0f && sample < 1.0f)) std::abort();
  return 0;
}
