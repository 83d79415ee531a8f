/*
 * Turns picture names into textures through a shared cache, backed by catalogues of pack records
 * and by the resource manager's local loader. Init fills the jpg and png catalogues and sets the
 * pixel budget, so it belongs before the first request. A cached asset records the uses and
 * widgets holding it, and a UI use adds its pixel count to a shared total. Once that total reaches
 * the budget, CheckTextureCost releases the oldest UI-only assets that no active widget shows. An
 * asset leaves the cache when its last use is given up.
 */
#include "textures/TextureManager.h"

#include <algorithm>
#include <cctype>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/ui/RawImage.h"
#include "resources/QZResourceManager.h"
#include "services/DeviceInfo.h"
#include "textures/formats/PicturePack.h"

namespace qz {

using engine::Texture2D;
using engine::ui::RawImage;

namespace {
// Changes just the bytes a to z ('a' is 97, giving 65, 'A'), so the result does not depend on the
// locale and the bytes of multi-byte UTF-8 characters stay as they are.
unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

// Folds each byte before mixing it in, so "abc" and "ABC" get the same hash. The catalogues rely
// on this: keys that CaseInsensitiveEqual calls equal must hash alike. Change both functors
// together.
std::size_t CaseInsensitiveHash::operator()(std::string_view key) const {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ AsciiUpper(c)) * 1099511628211ull;
  return hash;
}

// The size test comes first because std::equal is given no end for b and would read past a shorter
// one.
bool CaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// The one open read stream of a family of packs.
struct TextureManager::PackStream {
  // Compared with the wanted path in OpenStream to decide whether the open file can be reused.
  std::string filePath;
  std::ifstream in;
  // File length in bytes, measured at opening; record bounds are checked against it.
  std::uint64_t size = 0;
};

// Defined below PackStream because destroying a unique_ptr needs the complete type.
std::unique_ptr<TextureManager::PackStream> TextureManager::jpgStream;
std::unique_ptr<TextureManager::PackStream> TextureManager::bmpStream;
std::unique_ptr<TextureManager::PackStream> TextureManager::pngStream;

namespace {

// The narrowing to float can give two close uses the same time; the stable sort in
// CheckTextureCost accepts such ties.
float EngineTime() { return static_cast<float>(engine::Time::time()); }

// Bitmaps and alpha pictures whose names begin with a lower-case "l" are
// looked up in upper case.
std::string FoldName(std::string name) {
  // "l_bg01" becomes "L_BG01", while "Logo" and "abc" pass unchanged. The folding matters for
  // textureAssetDic, whose keys are case-sensitive, unlike those of the catalogues.
  if (!name.empty() && name.front() == 'l')
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

// Uses the aliasing constructor: the result shares the widget's existing ownership but points at
// the RawImage itself. The widget must already be owned by a shared_ptr, otherwise
// shared_from_this throws.
std::shared_ptr<RawImage> SharedWidget(RawImage& widget) {
  return std::shared_ptr<RawImage>(widget.shared_from_this(), &widget);
}

}  // namespace

// --- TextureAsset ---

TextureManager::TextureAsset::TextureAsset(std::string assetName, std::shared_ptr<Texture2D> assetTexture)
    : assetCost(assetTexture->width() * assetTexture->height()),
      texture(std::move(assetTexture)),
      verTime(EngineTime()),
      name(std::move(assetName)) {}

void TextureManager::TextureAsset::AddUser(ETextureUseType useType) {
  // insert reports true just for a use not held yet, so the cost is charged once: a 256 x 256
  // texture adds 65536 to the total however often the UI asks for it.
  if (users.insert(useType).second && useType == ETextureUseType::UI) totalUICost += assetCost;
}

// Records the use but no widget, so IsEnable cannot tell whether a texture handed out this way is
// still on screen.
std::shared_ptr<Texture2D> TextureManager::TextureAsset::GetTexture(ETextureUseType useType) {
  AddUser(useType);
  verTime = EngineTime();
  return texture;
}

void TextureManager::TextureAsset::SetTexture(ETextureUseType useType, RawImage& widget) {
  // A widget that showed another cached picture is taken off that asset's refs, or IsEnable would
  // go on counting it there. The other asset's uses are left as they are.
  if (const auto& shown = widget.texture(); shown && shown->name() != name) {
    if (auto other = textureAssetDic.find(shown->name()); other != textureAssetDic.end()) {
      auto& otherRefs = other->second->refs;
      // References to dead widgets lock to null and do not match here; they stay in the list until
      // Dispose.
      std::erase_if(otherRefs, [&](const std::weak_ptr<RawImage>& ref) { return ref.lock().get() == &widget; });
    }
  }
  AddUser(useType);
  // Keeps one entry per widget when the same picture is set on it repeatedly.
  bool known = std::any_of(refs.begin(), refs.end(), [&](const auto& ref) { return ref.lock().get() == &widget; });
  if (!known) refs.push_back(SharedWidget(widget));
  // The new time moves the asset to the back of the release order in CheckTextureCost.
  verTime = EngineTime();
  widget.set_texture(texture);
}

// The mirror of AddUser: erase returns 0 for a use not held, so a second release does not subtract
// the cost again. The asset stays cached; callers test canRemove, then dispose and erase it.
void TextureManager::TextureAsset::UnUse(ETextureUseType useType) {
  if (users.erase(useType) && useType == ETextureUseType::UI) totalUICost -= assetCost;
}

bool TextureManager::TextureAsset::IsEnable() const {
  return std::any_of(refs.begin(), refs.end(), [](const std::weak_ptr<RawImage>& ref) {
    auto widget = ref.lock();
    // Tests that the widget shows some texture, not that it shows this one; SetTexture keeps the
    // list accurate by detaching widgets that move on.
    if (!engine::Object::IsAlive(widget) || !widget->texture()) return false;
    engine::GameObject* owner = widget->gameObject();
    return owner != nullptr && !owner->destroyed() && owner->activeInHierarchy();
  });
}

void TextureManager::TextureAsset::Dispose() {
  // Has to run before users is cleared, since the set tells whether the cost was charged. After
  // UnUse has removed the UI use the test fails and nothing is subtracted twice.
  if (users.contains(ETextureUseType::UI)) totalUICost -= assetCost;
  users.clear();
  // Widgets still alive are blanked so that they do not keep showing the released texture.
  for (const auto& ref : refs)
    if (auto widget = ref.lock(); engine::Object::IsAlive(widget)) widget->set_texture(nullptr);
  refs.clear();
  texture.reset();
}

// --- Catalogues ---

void TextureManager::Init() {
  // Scanning adds to the catalogues without clearing them, so calling Init again overwrites
  // entries in place and keeps names whose packs have gone.
  ScanPacks(JMG_PACKEDNAME, ".jmg", jpgInfos);
  ScanPacks(PMG_PACKEDNAME, ".pmg", pngInfos);
  engine::Debug::LogWarning("Load jpgInfos Counts " + std::to_string(jpgInfos.size()));
  engine::Debug::LogWarning("Load bmpInfos Counts " + std::to_string(bmpInfos.size()));
  engine::Debug::LogWarning("Load pngInfos Counts " + std::to_string(pngInfos.size()));
  maxAssetSize = GetAssetSize();
}

// Packs are read in name order; a name in several packs keeps the entry of
// the pack read last.
void TextureManager::ScanPacks(const std::string& folderName, const std::string& extension, Catalogue& catalogue) {
  // One try block covers the whole scan. A missing folder or an unreadable pack is logged and ends
  // the scan of this family, while entries read up to then remain usable.
  try {
    std::filesystem::path folder = QZResourceManager::GetResourcePackedLocalPath(folderName) + "/";
    std::vector<std::filesystem::path> packs;
    for (const auto& item : std::filesystem::directory_iterator(folder))
      if (item.path().extension() == extension && item.is_regular_file()) packs.push_back(item.path());
    // Directory iteration has no defined order, so sorting is what makes the winner among
    // duplicates repeatable. Paths compare as text: p10.jmg comes before p2.jmg, so the entry from
    // p2.jmg wins.
    std::sort(packs.begin(), packs.end());
    for (const auto& pack : packs) {
      std::ifstream in(pack, std::ios::binary);
      if (!in) throw PicturePackError("cannot open picture pack " + pack.string());
      const std::string filePath = pack.string();
      PicturePack::ReadIndex(in, filePath, [&](const PicturePackEntry& entry) {
        ImageInfo info{filePath, entry.name, entry.position, entry.size};
        // info is passed as an lvalue and copied on insertion, so it is still whole for the
        // overwrite below. When names differ in case alone, the key keeps its first spelling and
        // the entry takes the new one.
        auto [place, added] = catalogue.try_emplace(entry.name, info);
        if (!added) place->second = std::move(info);
      });
    }
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
  }
}

// The budget is in pixels. 0x500064 is 5242980, so five 1024 x 1024 UI textures (5242880) stay
// below it and a sixth goes over. A level other than HIGH or MIDDLE gets the smallest budget.
std::int32_t TextureManager::GetAssetSize() {
  switch (DeviceInfo::GetGraphicsMemoryLv()) {
    case DeviceInfo::Level::HIGH: return maxAssetSize_L;
    case DeviceInfo::Level::MIDDLE: return maxAssetSize_M;
    default: return maxAssetSize_S;
  }
}

// --- Reading pack pictures ---

// The family's stream, reopened when the picture lies in another pack.
TextureManager::PackStream& TextureManager::OpenStream(std::unique_ptr<PackStream>& stream,
                                                       const std::string& filePath) {
  if (!stream || stream->filePath != filePath) {
    // The old file is closed first, and the slot is filled after the new one has opened. If
    // opening throws, the slot stays empty and the next call starts afresh.
    stream.reset();
    auto opened = std::make_unique<PackStream>();
    opened->filePath = filePath;
    // Records are read whole at known places: unbuffered, each read goes
    // straight into its destination.
    opened->in.rdbuf()->pubsetbuf(nullptr, 0);
    // Opening at the end lets tellg give the file length, so readers must seek before reading. The
    // open follows pubsetbuf because libstdc++ honours that setting only on a file not yet open.
    opened->in.open(filePath, std::ios::binary | std::ios::ate);
    if (!opened->in) throw PicturePackError("cannot open picture pack " + filePath);
    opened->size = static_cast<std::uint64_t>(opened->in.tellg());
    stream = std::move(opened);
  }
  return *stream;
}

// The size bytes at position, as the catalogue gives them.
std::vector<std::uint8_t> TextureManager::ReadPackBytes(std::unique_ptr<PackStream>& stream, const ImageInfo& info) {
  PackStream& pack = OpenStream(stream, info.filePath);
  // Negative values are refused before the casts, which would turn them into huge numbers. The sum
  // is taken in 64 bits: 2000000000 + 2000000000 would overflow std::int32_t.
  if (info.position < 0 || info.size < 0 ||
      static_cast<std::uint64_t>(info.position) + static_cast<std::uint64_t>(info.size) > pack.size)
    throw PicturePackError(info.filePath + ": entry " + info.name + ": record at " + std::to_string(info.position) +
                           " of " + std::to_string(info.size) + " bytes lies outside the file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.size));
  // An earlier failed read leaves the fail bit set on this shared stream, and seekg would then do
  // nothing.
  pack.in.clear();
  pack.in.seekg(info.position);
  if (!pack.in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw PicturePackError(info.filePath + ": entry " + info.name + ": cannot read the record");
  return bytes;
}

// A texture of the picture record, in the record's format, uploaded unchanged.
std::shared_ptr<Texture2D> TextureManager::ReadPackPicture(std::unique_ptr<PackStream>& stream,
                                                           const ImageInfo& info, bool trilinear) {
  PackStream& pack = OpenStream(stream, info.filePath);
  PicturePackEntry entry{info.name, info.name, info.position, info.size};
  PictureRecord record = PicturePack::ReadRecord(pack.in, pack.size, entry, info.filePath);
  auto format = engine::TextureFormats::FromCode(record.formatCode);
  // Throws before a texture is created, so a record with an unknown code leaves nothing in the
  // cache.
  if (!format)
    throw engine::TextureError(info.filePath + ": entry " + info.name + ": unknown texture format code " +
                               std::to_string(record.formatCode));
  auto texture = Texture2D::Create(record.width, record.height, *format, false);
  texture->LoadRawTextureData(record.data);
  // SetTexture finds a widget's previous asset through this name, so it has to be set for pack
  // pictures.
  texture->set_name(info.name);
  texture->set_mipMapBias(1.0f);
  texture->set_filterMode(trilinear ? engine::FilterMode::Trilinear : engine::FilterMode::Point);
  texture->Apply();
  return texture;
}

bool TextureManager::HasOpenStream(Family family) {
  switch (family) {
    case Family::Jpg: return jpgStream != nullptr;
    case Family::Bmp: return bmpStream != nullptr;
    case Family::Png: return pngStream != nullptr;
  }
  return false;
}

// Closes the pack files and nothing else. Catalogues and cached textures stay valid, and the next
// pack read reopens its file through OpenStream.
void TextureManager::Clear() {
  jpgStream.reset();
  bmpStream.reset();
  pngStream.reset();
}

// --- The cache ---

std::shared_ptr<TextureManager::TextureAsset> TextureManager::Cache(const std::string& name,
                                                                    std::shared_ptr<Texture2D> texture) {
  auto asset = std::make_shared<TextureAsset>(name, std::move(texture));
  // Replaces an entry of the same name without disposing of it, so callers look the name up first.
  // The new asset has no uses until GetTexture or SetTexture adds one.
  textureAssetDic[name] = asset;
  return asset;
}

// The asset loader's texture of that name, cached; none when it has none.
std::shared_ptr<TextureManager::TextureAsset> TextureManager::CacheFromLoader(const std::string& name) {
  // The result is taken from the cache afterwards, so the caller gets a texture if the loader
  // answers before LoadLocalAsset returns.
  QZResourceManager::LoadLocalAsset(name, "", [](const std::string& assetName, std::shared_ptr<engine::Object> asset,
                                                 const AssetArgs&) {
    auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
    // An asset already cached under the name is kept, because uses and widgets may be recorded on
    // it.
    if (texture && !textureAssetDic.contains(assetName)) Cache(assetName, std::move(texture));
  });
  auto cached = textureAssetDic.find(name);
  return cached == textureAssetDic.end() ? nullptr : cached->second;
}

std::shared_ptr<Texture2D> TextureManager::GetJpg(ETextureUseType useType, std::string name) {
  auto cached = textureAssetDic.find(name);
  std::shared_ptr<TextureAsset> asset = cached == textureAssetDic.end() ? nullptr : cached->second;
  if (!asset) {
    // The loader is asked just for names the catalogue lacks. A catalogued picture that cannot be
    // read throws instead of falling back to it.
    if (auto info = jpgInfos.find(name); info != jpgInfos.end())
      asset = Cache(name, ReadPackPicture(jpgStream, info->second, false));
    else
      asset = CacheFromLoader(name);
  }
  if (!asset) {
    engine::Debug::LogError("Get Jpg Fail !! " + name + " Not Found");
    return nullptr;
  }
  return asset->GetTexture(useType);
}

std::shared_ptr<Texture2D> TextureManager::GetBmp(ETextureUseType useType, std::string name) {
  // Folding comes before the lookup, so "l_map" and "L_MAP" share one cached asset.
  name = FoldName(std::move(name));
  auto cached = textureAssetDic.find(name);
  std::shared_ptr<TextureAsset> asset = cached == textureAssetDic.end() ? nullptr : cached->second;
  if (!asset) {
    if (auto info = bmpInfos.find(name); info != bmpInfos.end()) {
      auto image = BmpLoader->LoadBMP(ReadPackBytes(bmpStream, info->second));
      // A bitmap the decoder returns nothing for is not cached and ends in the error below,
      // without asking the loader.
      if (image) asset = Cache(name, image->ToRGB24());
    } else {
      asset = CacheFromLoader(name);
    }
  }
  if (!asset) {
    engine::Debug::LogError("Get Bmp Fail !! " + name + " Not Found");
    return nullptr;
  }
  return asset->GetTexture(useType);
}

// Goes from the cache straight to the loader: the name is not folded and bmpInfos is not
// consulted, unlike in GetBmp.
void TextureManager::GetBmpByCallBack(ETextureUseType useType, const std::string& name, TextureCallback callback) {
  if (auto cached = textureAssetDic.find(name); cached != textureAssetDic.end()) {
    if (callback) callback(cached->second->GetTexture(useType));
    return;
  }
  bool answered = false;
  // The lambda refers to this call's locals and parameters, so it must run before LoadLocalAsset
  // returns. The test of answered below depends on the same order.
  QZResourceManager::LoadLocalAsset(name, "", [&](const std::string&, std::shared_ptr<engine::Object> asset,
                                                  const AssetArgs&) {
    answered = true;
    auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
    if (!texture) {
      engine::Debug::LogError("Get Bmp Fail !! " + name + " Not Found");
      if (callback) callback(nullptr);
      return;
    }
    if (!textureAssetDic.contains(name)) Cache(name, texture);
    // The answer goes through the cached asset, so the use is recorded and an entry that was there
    // first wins over the texture just loaded.
    if (callback) callback(textureAssetDic[name]->GetTexture(useType));
  });
  // The loader stays silent about a name it does not know; the caller still gets its answer.
  if (!answered) {
    engine::Debug::LogError("Get Bmp Fail !! " + name + " Not Found");
    if (callback) callback(nullptr);
  }
}

void TextureManager::SetPng(ETextureUseType useType, std::string name, RawImage* widget) {
  // Leaves before a pack is read or a texture is cached for a widget that is gone.
  if (!engine::Object::IsAlive(widget)) return;
  name = FoldName(std::move(name));
  auto cached = textureAssetDic.find(name);
  std::shared_ptr<TextureAsset> asset = cached == textureAssetDic.end() ? nullptr : cached->second;
  if (!asset) {
    // The first request fixes the filter: trilinear for UI, point otherwise. Later requests of
    // another use type get the same cached texture with that filter.
    if (auto info = pngInfos.find(name); info != pngInfos.end())
      asset = Cache(name, ReadPackPicture(pngStream, info->second, useType == ETextureUseType::UI));
    else
      asset = CacheFromLoader(name);
  }
  if (!asset) {
    engine::Debug::LogError("Get Png Fail !! " + name + " Not Found");
    return;
  }
  asset->SetTexture(useType, *widget);
}

void TextureManager::SetPngByCallBack(ETextureUseType useType, const std::string& name, RawImage* widget,
                                      BoolCallback callback) {
  // Lets the exits below report their result without testing for an empty callback each time.
  auto answer = [&](bool done) {
    if (callback) callback(done);
  };
  if (!engine::Object::IsAlive(widget)) return answer(false);
  // Looks the name up as given and, on a miss, asks the loader without consulting pngInfos.
  if (auto cached = textureAssetDic.find(name); cached != textureAssetDic.end()) {
    cached->second->SetTexture(useType, *widget);
    return answer(true);
  }
  bool answered = false;
  QZResourceManager::LoadLocalAsset(name, "", [&](const std::string&, std::shared_ptr<engine::Object> asset,
                                                  const AssetArgs&) {
    answered = true;
    auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
    if (!texture) {
      engine::Debug::LogError("Get Png Fail !! " + name + " Not Found");
      return answer(false);
    }
    if (!textureAssetDic.contains(name)) Cache(name, texture);
    textureAssetDic[name]->SetTexture(useType, *widget);
    answer(true);
  });
  if (!answered) {
    engine::Debug::LogError("Get Png Fail !! " + name + " Not Found");
    answer(false);
  }
}

// Bypasses the cache: repeated calls for a pack picture each create a new texture, which is
// neither charged to the budget nor released by ClearUseType. Its lifetime rests with whoever
// keeps the pointer.
void TextureManager::GetPngSingleTexture(const std::string& name, TextureCallback callback) {
  if (auto info = pngInfos.find(name); info != pngInfos.end()) {
    auto texture = ReadPackPicture(pngStream, info->second, true);
    if (callback) callback(texture);
    return;
  }
  bool answered = false;
  QZResourceManager::LoadLocalAsset(name, "", [&](const std::string&, std::shared_ptr<engine::Object> asset,
                                                  const AssetArgs&) {
    answered = true;
    auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
    if (!texture) engine::Debug::LogError("Get Png Fail !! " + name + " Not Found");
    if (callback) callback(texture);
  });
  if (!answered) {
    engine::Debug::LogError("Get Png Fail !! " + name + " Not Found");
    if (callback) callback(nullptr);
  }
}

// --- Releasing ---

void TextureManager::UnUesTestureAsset(const std::string& name, ETextureUseType useType) {
  auto cached = textureAssetDic.find(name);
  if (cached == textureAssetDic.end()) return;
  // This copy keeps the asset alive while its dictionary entry is erased.
  auto asset = cached->second;
  asset->UnUse(useType);
  // An asset with another use left stays cached; giving up its UI use has merely lowered the
  // total.
  if (asset->canRemove()) {
    asset->Dispose();
    textureAssetDic.erase(name);
  }
}

void TextureManager::CheckTextureCost() {
  // With a budget of 0, as before Init or after Reset, a total of 0 does not return here, so idle
  // UI-only assets are released.
  if (totalUICost < maxAssetSize) return;
  std::vector<std::shared_ptr<TextureAsset>> oldestFirst;
  // Works on a copy of the pointers because releasing an asset erases it from the dictionary,
  // which would invalidate a loop running over it.
  for (const auto& [name, asset] : textureAssetDic) oldestFirst.push_back(asset);
  std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                   [](const auto& a, const auto& b) { return a->verTime < b->verTime; });
  for (const auto& asset : oldestFirst) {
    // Tested again before each release so that no more goes than needed. With budget 300, total
    // 350 and idle assets costing 40 and 30, the total drops to 310, then 280, and the loop stops.
    if (totalUICost < maxAssetSize) break;
    // With UI as the sole use, giving it up empties users, so the call below also removes the
    // asset.
    if (!asset->IsEnable() && asset->uiUseOnly()) {
      std::string name = asset->name;
      UnUesTestureAsset(name, ETextureUseType::UI);
      engine::Debug::Log("UnUse : " + name);
    }
  }
}

void TextureManager::ClearUseType(ETextureUseType useType) {
  std::vector<std::string> removed;
  for (const auto& [name, asset] : textureAssetDic) {
    asset->UnUse(useType);
    // Also true for an asset that had no uses to begin with, so such leftovers are removed
    // whatever useType is.
    if (asset->canRemove()) {
      // Erasing here would invalidate the loop's iterator, so names are collected and erased
      // afterwards.
      removed.push_back(name);
      asset->Dispose();
    }
  }
  for (const auto& name : removed) textureAssetDic.erase(name);
}

void TextureManager::Reset() {
  Clear();
  // Runs while the dictionary still holds the assets, so widgets are blanked before the records
  // go.
  for (auto& [name, asset] : textureAssetDic) asset->Dispose();
  jpgInfos.clear();
  pngInfos.clear();
  bmpInfos.clear();
  textureAssetDic.clear();
  simpleTextureDatas.clear();
  bmpImages.clear();
  // The budget stays 0 until Init chooses one again.
  maxAssetSize = 0;
  totalUICost = 0;
  BmpLoader = std::make_shared<BMPLoader>();
}

}  // namespace qz
