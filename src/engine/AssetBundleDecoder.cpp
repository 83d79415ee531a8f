/*
 * Converts the raw bytes of a bundle entry into an engine object according to its kind. Decode
 * picks the conversion: pictures, sprites and sounds have their own helpers, while text, prefabs
 * and data assets are built directly from the bytes or the parsed JSON. Sprites and data assets
 * also receive the resolver, through which a sprite obtains its texture. Malformed input found
 * here is reported by an exception that names the asset, which AssetBundle::LoadAsset logs and
 * turns into null.
 */
#include "engine/AssetBundleDecoder.h"

#include <limits>
#include <stdexcept>

#include "engine/AudioClip.h"
#include "engine/Prefab.h"
#include "engine/Sprite.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"

namespace engine {

namespace {

nlohmann::json ParseJson(const std::string& assetName, std::span<const std::uint8_t> bytes) {
  // With exceptions switched off the parser returns a discarded value for bad input, so the error
  // thrown here can name the asset.
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) throw std::runtime_error("Asset " + assetName + " is not valid JSON");
  return json;
}

std::shared_ptr<Object> DecodeTexture(const std::string& assetName, std::span<const std::uint8_t> bytes) {
  auto texture = Texture2D::Create(1, 1);
  if (!texture->LoadImage(bytes)) throw std::runtime_error("Asset " + assetName + " is not a PNG picture");
  texture->Apply();
  return texture;
}

// Checks the array, the index and the element type before reading. A "rect" of [0, 0, 32]
// therefore fails at index 3, while elements beyond those asked for are ignored.
float Number(const nlohmann::json& values, std::size_t index, const std::string& assetName, const char* member) {
  if (!values.is_array() || index >= values.size() || !values[index].is_number())
    throw std::runtime_error("Sprite " + assetName + ": \"" + member + "\" is not an array of numbers");
  return values[index].get<float>();
}

std::shared_ptr<Object> DecodeSprite(const std::string& assetName, std::span<const std::uint8_t> bytes,
                                     const AssetResolver& resolve) {
  const auto json = ParseJson(assetName, bytes);
  // The presence test must come before the lookup, since indexing a constant JSON object with a
  // missing key is undefined.
  if (!json.is_object() || !json.contains("texture") || !json["texture"].is_string())
    throw std::runtime_error("Sprite " + assetName + " names no \"texture\"");
  const auto textureName = json["texture"].get<std::string>();
  // An empty resolver, an unknown name and an asset that is not a texture all give null here and
  // share the error below.
  auto texture = std::dynamic_pointer_cast<Texture2D>(resolve ? resolve(textureName) : nullptr);
  if (!texture) throw std::runtime_error("Sprite " + assetName + ": texture " + textureName + " not found");
  // Without a "rect" the sprite covers the whole texture: a 64 by 32 picture gives {0, 0, 64, 32}.
  Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  if (json.contains("rect")) {
    const auto& values = json["rect"];
    rect = {Number(values, 0, assetName, "rect"), Number(values, 1, assetName, "rect"),
            Number(values, 2, assetName, "rect"), Number(values, 3, assetName, "rect")};
  }
  // The pivot defaults to the middle of the sprite.
  Vector2 pivot{0.5f, 0.5f};
  if (json.contains("pivot")) pivot = {Number(json["pivot"], 0, assetName, "pivot"), Number(json["pivot"], 1, assetName, "pivot")};
  return Sprite::Create(std::move(texture), rect, pivot);
}

// Reads little-endian numbers of a RIFF file, never past its end.
class RiffReader {
 public:
  // Keeps a reference to the name and a view of the bytes, so both must outlive the reader.
  RiffReader(const std::string& assetName, std::span<const std::uint8_t> bytes) : name_(assetName), bytes_(bytes) {}
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("Audio clip " + name_ + " at offset " + std::to_string(offset_) + ": " + what);
  }
  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  std::span<const std::uint8_t> Take(std::size_t count, const char* what) {
    // Comparing with what remains, rather than adding to the offset, cannot overflow however large
    // the chunk size in the file is.
    if (count > remaining()) Fail(std::string(what) + " runs past the end of the file");
    auto piece = bytes_.subspan(offset_, count);
    offset_ += count;
    return piece;
  }
  std::uint32_t U32(const char* what) { return Little(Take(4, what)); }
  std::uint16_t U16(const char* what) { return static_cast<std::uint16_t>(Little(Take(2, what))); }
  std::string Tag(const char* what) {
    auto piece = Take(4, what);
    return std::string(piece.begin(), piece.end());
  }

 private:
  // The first byte is the lowest: 0x44 0xAC becomes 68 + 172 * 256 = 44100. Callers pass at most
  // four bytes, which fill the result.
  static std::uint32_t Little(std::span<const std::uint8_t> piece) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) value |= std::uint32_t{piece[i]} << (8 * i);
    return value;
  }
  const std::string& name_;
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

std::shared_ptr<Object> DecodeWave(const std::string& assetName, std::span<const std::uint8_t> bytes) {
  RiffReader reader(assetName, bytes);
  if (reader.Tag("RIFF tag") != "RIFF") reader.Fail("not a RIFF file");
  reader.U32("RIFF size");
  if (reader.Tag("WAVE tag") != "WAVE") reader.Fail("not a WAVE file");
  int channels = 0, frequency = 0, bitsPerSample = 0;
  std::span<const std::uint8_t> samples;
  bool haveData = false;
  // A chunk header takes 8 bytes, so fewer left over cannot start another chunk. The loop stops at
  // the samples, which means the format chunk has to come before them; chunks with other tags are
  // skipped.
  while (reader.remaining() >= 8 && !haveData) {
    const std::string tag = reader.Tag("chunk tag");
    const std::uint32_t size = reader.U32("chunk size");
    auto body = reader.Take(size, "chunk");
    // RIFF pads chunks to an even length without counting the padding in the size, so a chunk of 5
    // bytes occupies 6. The last chunk may end the file without its padding byte.
    if (size % 2 == 1 && reader.remaining() > 0) reader.Take(1, "chunk padding");
    if (tag == "fmt ") {
      // A second reader confined to the chunk body keeps a short format chunk from borrowing
      // fields from the next one. Offsets in its errors count from the start of that body.
      RiffReader format(assetName, body);
      if (format.U16("audio format") != 1) format.Fail("only PCM samples are supported");
      channels = format.U16("channel count");
      frequency = static_cast<int>(format.U32("sample rate"));
      format.U32("byte rate");
      format.U16("block align");
      bitsPerSample = format.U16("bits per sample");
    } else if (tag == "data") {
      samples = body;
      haveData = true;
    }
  }
  // The values are still zero if no format chunk was met. A sample rate too large for an int turns
  // negative in the cast and is refused here too.
  if (channels <= 0 || frequency <= 0) reader.Fail("no valid \"fmt \" chunk before the samples");
  if (bitsPerSample != 8 && bitsPerSample != 16) reader.Fail(std::to_string(bitsPerSample) + "-bit samples are not supported");
  if (!haveData) reader.Fail("no \"data\" chunk");
  const std::size_t sampleBytes = static_cast<std::size_t>(bitsPerSample / 8);
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 10 / (2 * 2) = 2
  // frames and leave 2 bytes unused. The upper limit keeps the later cast to int in range.
  const std::size_t frames = samples.size() / (sampleBytes * static_cast<std::size_t>(channels));
  if (frames == 0 || frames > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    reader.Fail("the \"data\" chunk holds no whole sample frame");
  std::vector<float> data(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (sampleBytes == 1) {
      // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1, 128 becomes 0 and 255
      // becomes about 0.992.
      data[i] = (static_cast<float>(samples[i]) - 128.0f) / 128.0f;
    } else {
      // 16-bit samples are signed and stored low byte first. The cast restores the sign: 0x8000
      // becomes -32768 and then -1.
      const auto value = static_cast<std::int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
      data[i] = static_cast<float>(value) / 32768.0f;
    }
  }
  auto clip = AudioClip::Create(AssetBundleFile::KeyOf(assetName), static_cast<int>(frames), channels, frequency);
  clip->SetData(data, 0);
  return clip;
}

}  // namespace

std::shared_ptr<Object> AssetBundleDecoder::Decode(const std::string& assetName, AssetKind kind,
                                                   std::span<const std::uint8_t> bytes, const AssetResolver& resolve) {
  const std::string key = AssetBundleFile::KeyOf(assetName);
  std::shared_ptr<Object> asset;
  switch (kind) {
    case AssetKind::Text:
      asset = std::make_shared<TextAsset>(key, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      break;
    case AssetKind::Texture:
      asset = DecodeTexture(assetName, bytes);
      break;
    case AssetKind::SceneTemplate:
      asset = std::make_shared<Prefab>(key, ParseJson(assetName, bytes));
      break;
    case AssetKind::Data:
      // Returns directly because the data asset receives its key on creation, so the naming step
      // below is skipped.
      return DataAsset::Create(key, ParseJson(assetName, bytes), resolve);
    case AssetKind::Sprite:
      asset = DecodeSprite(assetName, bytes, resolve);
      break;
    case AssetKind::AudioClip:
      asset = DecodeWave(assetName, bytes);
      break;
  }
  // Textures and sprites are created above without a name and get their key here.
  asset->set_name(key);
  return asset;
}

}  // namespace engine
