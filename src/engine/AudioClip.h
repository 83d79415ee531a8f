#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

// Sound as float samples, channels interleaved.
class AudioClip : public Object {
 public:
  // Throws std::invalid_argument for a non-positive length, channel count or frequency.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);
  AudioClip(std::string name, int lengthSamples, int channels, int frequency);

  int samples() const { return samples_; }  // per channel
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  float length() const { return static_cast<float>(samples_) / static_cast<float>(frequency_); }

  // Writes or reads interleaved samples starting at sample offsetSamples;
  // throws std::out_of_range when they do not fit inside the clip.
  void SetData(std::span<const float> data, int offsetSamples);
  void GetData(std::span<float> data, int offsetSamples) const;

 protected:
  void OnDestroyed() override;

 private:
  std::size_t CheckedStart(std::size_t count, int offsetSamples, const char* operation) const;

  int samples_;
  int channels_;
  int frequency_;
  std::vector<float> data_;
};

}  // namespace engine
