/*
 * Holds a clip's sound in one block of floats sized at construction, silent until SetData fills
 * it. Reads and writes both pass through CheckedStart, which turns a sample offset into an index
 * before anything is copied.
 */
#include "engine/AudioClip.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
  return std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency);
}

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : Object(std::move(name)), samples_(lengthSamples), channels_(channels), frequency_(frequency) {
  if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) {
    // The parameter was moved into the base, so the message takes the name from there.
    throw std::invalid_argument("audio clip \"" + this->name() + "\": length " + std::to_string(lengthSamples) +
                                ", channels " + std::to_string(channels) + " and frequency " +
                                std::to_string(frequency) + " must all be positive");
  }
  data_.assign(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels), 0.0f);
}

std::size_t AudioClip::CheckedStart(std::size_t count, int offsetSamples, const char* operation) const {
  std::size_t start = static_cast<std::size_t>(std::max(offsetSamples, 0)) * static_cast<std::size_t>(channels_);
  // Subtracting from the size avoids an overflow that start + count could have. With 100 stereo
  // samples data_ holds 200 values; offset 90 gives start 180, so 20 values fit and 21 throw.
  if (offsetSamples < 0 || start > data_.size() || count > data_.size() - start) {
    throw std::out_of_range(std::string(operation) + ": " + std::to_string(count) + " values at sample " +
                            std::to_string(offsetSamples) + " do not fit audio clip \"" + name() + "\" of " +
                            std::to_string(samples_) + " samples x " + std::to_string(channels_) + " channels");
  }
  return start;
}

void AudioClip::SetData(std::span<const float> data, int offsetSamples) {
  std::size_t start = CheckedStart(data.size(), offsetSamples, "SetData");
  std::copy(data.begin(), data.end(), data_.begin() + static_cast<std::ptrdiff_t>(start));
}

void AudioClip::GetData(std::span<float> data, int offsetSamples) const {
  std::size_t start = CheckedStart(data.size(), offsetSamples, "GetData");
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), data.size(), data.begin());
}

void AudioClip::OnDestroyed() {
  // clear() alone keeps the capacity. Afterwards samples() still reports the old length, but any
  // non-empty copy throws.
  data_.clear();
  data_.shrink_to_fit();
}

}  // namespace engine
