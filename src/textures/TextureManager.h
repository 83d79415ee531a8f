#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textures/BMPLoader.h"
#include "textures/ETextureUseType.h"

namespace engine {
class Texture2D;
namespace ui {
class RawImage;
}
}  // namespace engine

namespace qz {

// Keys compared ordinally ignoring the case of ASCII letters.
struct CaseInsensitiveHash {
  std::size_t operator()(std::string_view key) const;
};
struct CaseInsensitiveEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};

// A page file of a tall bitmap that could not be written below the desktop
// folder; the message names the path and the reason.
class PageExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns picture names into engine textures: opaque ("jpg") and alpha ("png")
// pictures from the downloaded picture packs, bitmaps decoded on the CPU,
// and, for a name no pack holds, the resource manager's local asset loader.
// Every texture handed out is cached under its name with the uses holding
// it; UI-only textures count against a pixel budget chosen by the device's
// graphics-memory level. Static; main thread only.
class TextureManager {
 public:
  using TextureCallback = std::function<void(std::shared_ptr<engine::Texture2D>)>;
  using BoolCallback = std::function<void(bool)>;

  // One catalogue entry.
  struct ImageInfo {
    std::string filePath;  // the pack that holds the picture
    std::string name;
    std::int32_t position = 0;
    std::int32_t size = 0;
  };

  // One cached texture with the uses and widgets holding it.
  class TextureAsset {
   public:
    TextureAsset(std::string name, std::shared_ptr<engine::Texture2D> texture);

    std::int32_t assetCost = 0;  // width x height, fixed at creation
    std::shared_ptr<engine::Texture2D> texture;
    std::set<ETextureUseType> users;
    std::vector<std::weak_ptr<engine::ui::RawImage>> refs;
    float verTime = 0;
    std::string name;

    bool canRemove() const { return users.empty(); }
    bool uiUseOnly() const { return users.size() == 1 && *users.begin() == ETextureUseType::UI; }
    std::shared_ptr<engine::Texture2D> GetTexture(ETextureUseType useType);
    void SetTexture(ETextureUseType useType, engine::ui::RawImage& widget);
    void UnUse(ETextureUseType useType);
    // Shown by at least one live widget whose scene object is active.
    bool IsEnable() const;
    void Dispose();

   private:
    void AddUser(ETextureUseType useType);
  };

  // A bitmap kept with its rows undecoded.
  struct SimpleTextureData {
    std::shared_ptr<SimpleBmpData> imageData;
  };

  using Catalogue = std::unordered_map<std::string, ImageInfo, CaseInsensitiveHash, CaseInsensitiveEqual>;

  static inline const std::string JMG_PACKEDNAME = "ETCJmg";
  static inline const std::string PMG_PACKEDNAME = "ETCPmg";
  static constexpr std::int32_t maxAssetSize_L = 0x500064;
  static constexpr std::int32_t maxAssetSize_M = 0x400064;
  static constexpr std::int32_t maxAssetSize_S = 0x300064;

  static inline std::shared_ptr<BMPLoader> BmpLoader = std::make_shared<BMPLoader>();
  static inline Catalogue jpgInfos;
  static inline Catalogue pngInfos;
  static inline Catalogue bmpInfos;
  static inline std::unordered_map<std::string, std::shared_ptr<TextureAsset>> textureAssetDic;
  static inline std::map<std::string, SimpleTextureData> simpleTextureDatas;
  static inline std::map<std::string, std::string> bmpImages;
  static inline std::int32_t maxAssetSize = 0;
  static inline std::int64_t totalUICost = 0;

  static void Init();
  static void Clear();
  static void CheckTextureCost();
  static std::shared_ptr<engine::Texture2D> GetJpg(ETextureUseType useType, std::string name);
  static std::shared_ptr<engine::Texture2D> GetBmp(ETextureUseType useType, std::string name);
  static void GetBmpByCallBack(ETextureUseType useType, const std::string& name, TextureCallback callback);
  static void SetPng(ETextureUseType useType, std::string name, engine::ui::RawImage* widget);
  static void SetPngByCallBack(ETextureUseType useType, const std::string& name, engine::ui::RawImage* widget,
                               BoolCallback callback);
  static void GetPngSingleTexture(const std::string& name, TextureCallback callback);
  static void ClearUseType(ETextureUseType useType);
  static std::shared_ptr<SimpleBmpData> GetSimpleBmpData(ETextureUseType useType, const std::string& name);
  // Exports the pages of bmpData (once per run), then decodes band start of
  // page bands into texture (an RGB24 texture of width x height / page).
  static void DrawSimpleBmp(engine::Texture2D* texture, const std::shared_ptr<SimpleBmpData>& bmpData, int start,
                            int page);
  static void DrawTexture(engine::Texture2D* texture, std::span<const std::uint8_t> rawData);

  // Internal.
  static std::int32_t GetAssetSize();
  static void UnUesTestureAsset(const std::string& name, ETextureUseType useType);
  enum class Family { Jpg, Bmp, Png };
  static bool HasOpenStream(Family family);

  // Band decoding: the RGB24 bytes of band start of page bands.
  static std::vector<std::uint8_t> Read32Bitbytes(const SimpleBmpData& bmpData, int start, int page);
  static std::vector<std::uint8_t> Read24Bitbytes(const SimpleBmpData& bmpData, int start, int page);
  static std::vector<std::uint8_t> Read16Bitbytes(const SimpleBmpData& bmpData, int start, int page);
  static std::vector<std::uint8_t> ReadIndexBytes(const SimpleBmpData& bmpData, int start, int page);
  // The raw bytes of one band.
  static std::vector<std::uint8_t> GetSinglePicData(const SimpleBmpData& info, std::span<const std::uint8_t> data,
                                                    int start, int page);
  // Writes band idx of page bands below <desktop>/Texture/<name>/ as
  // "<name>_<page - idx>.bmp", once per run; throws PageExportError.
  static void GenerateSinglePic(const SimpleBmpData& bmpData, int idx, int page);
  // The user's desktop folder: xdg-user-dir's answer, else ~/Desktop.
  static std::filesystem::path DesktopFolder();
  static void SetDesktopFolder(std::filesystem::path folder);

  // Forgets catalogues, cache, exported pages and the budget (engine reset, tests).
  static void Reset();

 private:
  struct PackStream;
  static void ScanPacks(const std::string& folderName, const std::string& extension, Catalogue& catalogue);
  static std::shared_ptr<engine::Texture2D> ReadPackPicture(std::unique_ptr<PackStream>& stream,
                                                            const ImageInfo& info, bool trilinear);
  static PackStream& OpenStream(std::unique_ptr<PackStream>& stream, const std::string& filePath);
  static std::vector<std::uint8_t> ReadPackBytes(std::unique_ptr<PackStream>& stream, const ImageInfo& info);
  static std::shared_ptr<TextureAsset> CacheFromLoader(const std::string& name);
  static std::shared_ptr<TextureAsset> Cache(const std::string& name, std::shared_ptr<engine::Texture2D> texture);

  static std::unique_ptr<PackStream> jpgStream;
  static std::unique_ptr<PackStream> bmpStream;
  static std::unique_ptr<PackStream> pngStream;
};

}  // namespace qz
