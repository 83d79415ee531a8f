// The pack update members of QZResourceManager for Lua (its flags and data
// counters are fields of the class's own registration, which adds these).
#include <string>
#include <vector>

#include "lua/binding/Binding.h"
#include "resources/QZResourceManager.h"
#include "resources/ResourceBindings.h"

namespace qz {

void AddPackUpdateBindings(ClassBuilder<QZResourceManager>& builder) {
  using RM = QZResourceManager;
  builder.Method("UpdateDataPacked", [](bool checkSize, const std::vector<std::string>& txtName) {
           RM::UpdateDataPacked(checkSize, txtName);
         })
      .Method("UpdateImagePack", [](bool checkSize, const std::vector<std::string>& txtName) {
        RM::UpdateImagePack(checkSize, txtName);
      })
      .StaticProperty("imageDownloadSize", &RM::imageDownloadSize)
      .StaticProperty("imageTotalDownloadSize", &RM::imageTotalDownloadSize)
      .StaticProperty("imageDecompressedCount", &RM::imageDecompressedCount)
      .StaticProperty("imageTotalDecompressCount", &RM::imageTotalDecompressCount)
      .StaticProperty("imageDownloadDone", &RM::imageDownloadDone);
}

}  // namespace qz
