/*
 * Exposes DataBuffer and Encoding to scripts by registering their methods, properties and
 * factories with the BindingRegistry. File names given by scripts pass through ConfinedFile before
 * a DataBuffer is opened on them, and the shared encodings are handed out as non-owning pointers.
 */
#include "compression/CompressionBindings.h"
#include "compression/DataBuffer.h"
#include "engine/Application.h"
#include "engine/SafePath.h"
#include "lua/binding/Binding.h"

namespace qz {
namespace {

// A file name from a script names a file of the persistent data folder:
// relative names are joined to it, absolute ones must lie inside it.
std::filesystem::path ConfinedFile(const std::string& fileName) {
  const std::filesystem::path& root = engine::Application::persistentDataPath();
  std::filesystem::path path(fileName);
  if (path.is_absolute()) {
    // Both paths are normalized first so that inner ".." parts are folded before the comparison.
    // With root /data/app, the path /data/app/save/a.bin gives save/a.bin, while /data/app/../x
    // gives ../x and is refused.
    std::filesystem::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    // An empty result means that no relative path exists, for instance between different drives.
    // Comparing the first component rather than a text prefix still admits a file named "..x".
    if (relative.empty() || *relative.begin() == "..")
      throw BindingError("DataBuffer file outside the persistent data folder: " + fileName);
    return engine::SafePath::Join(root, relative.generic_string());
  }
  return engine::SafePath::Join(root, fileName);
}

// The deleter does nothing because the encodings are function-local statics that live until the
// program ends; deleting one would destroy an object that was never allocated with new.
std::shared_ptr<const Encoding> Static(const Encoding& encoding) {
  return std::shared_ptr<const Encoding>(&encoding, [](const Encoding*) {});
}

}  // namespace

void RegisterDataBufferBindings(BindingRegistry& registry) {
  // No constructor is bound, since Encoding's is private; scripts obtain instances from the static
  // properties of DataBuffer below.
  registry.Class<Encoding>("System.Text.Encoding")
      .Method("GetBytes", [](const Encoding& e, std::string_view text) { return e.GetBytes(text); })
      .Method("GetString", [](const Encoding& e, const Bytes& bytes) { return e.GetString(bytes); })
      .Property("WebName", [](const Encoding& e) { return e.webName(); })
      .PlainProperty("CodePage", &Encoding::codePage);
  registry.Class<DataBuffer>("ClientHost.DataBuffer")
      .Constructor<>()
      .Factory([](std::optional<Bytes> data) {
        // The presence of the argument picks the direction: data, even empty, gives a buffer for
        // reading, and no data gives one for writing.
        return data ? std::make_shared<DataBuffer>(std::move(*data)) : std::make_shared<DataBuffer>();
      })
      .Factory([](const std::string& fileName, bool isWrite) {
        return std::make_shared<DataBuffer>(ConfinedFile(fileName), isWrite);
      })
      .StaticProperty("BIG5Encoding", [] { return Static(DataBuffer::BIG5Encoding()); })
      .StaticProperty("UnicodeEncoding", [] { return Static(DataBuffer::UnicodeEncoding()); })
      .Property("length", &DataBuffer::length)
      .Method("Close", &DataBuffer::Close)
      .Method("WriteBoolean", &DataBuffer::WriteBoolean)
      .Method("WriteByte", &DataBuffer::WriteByte)
      .Method("WriteUInt16", &DataBuffer::WriteUInt16)
      .Method("WriteUInt32", &DataBuffer::WriteUInt32)
      .Method("WriteInt32", &DataBuffer::WriteInt32)
      .Method("WriteInt64", &DataBuffer::WriteInt64)
      .Method("WriteFloat", &DataBuffer::WriteFloat)
      .Method("WriteDouble", &DataBuffer::WriteDouble)
      .Method("WriteString", &DataBuffer::WriteString)
      .Method("WriteBytes", [](DataBuffer& b, const Bytes& bytes) { b.WriteBytes(bytes); })
      .Method("WriteBuffer", &DataBuffer::WriteBuffer)
      .Method("ReadBoolean", &DataBuffer::ReadBoolean)
      .Method("ReadByte", &DataBuffer::ReadByte)
      .Method("ReadUInt16", &DataBuffer::ReadUInt16)
      .Method("ReadUInt32", &DataBuffer::ReadUInt32)
      .Method("ReadInt32", &DataBuffer::ReadInt32)
      .Method("ReadInt64", &DataBuffer::ReadInt64)
      .Method("ReadFloat", &DataBuffer::ReadFloat)
      .Method("ReadDouble", &DataBuffer::ReadDouble)
      .Method("ReadString", &DataBuffer::ReadString)
      .Method("ReadBytes", &DataBuffer::ReadBytes)
      .Method("ReadBuffer", &DataBuffer::ReadBuffer)
      .Method("Seek", &DataBuffer::Seek)
      .Method("ToBytes", &DataBuffer::ToBytes)
      .Method("Flush", &DataBuffer::Flush)
      .Method("Clear", &DataBuffer::Clear);
}

}  // namespace qz
