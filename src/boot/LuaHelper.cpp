/*
 * Gives scripts a flat set of static helpers over the engine and the host's services. Some calls
 * forward straight to a subsystem such as the tweens, CashFlowManager or MyCard, while others
 * convert text, bytes, colours and rectangles into forms that Lua can use. State kept between
 * calls includes the set of defines, filled on the first query, and notificationIndex, which
 * AddNotifications extends, SaveNotifications writes to a file and ClearAllNotifications rebuilds
 * from that file, cancels and empties.
 */
#include "boot/LuaHelper.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "compression/Encoding.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SafePath.h"
#include "engine/Transform.h"
#include "engine/framework/Facade.h"
#include "engine/tween/TweenShortcuts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Shadow.h"
#include "resources/QZResourceManager.h"
#include "services/CashFlowManager.h"
#include "services/MyCard.h"
#include "services/kits/Kits.h"
#include "ui/ExtensionUtil.h"

namespace qz {
namespace {

using engine::Transform;

engine::Behaviour* Manager(const char* name) { return engine::Facade::Instance().FindManager(name); }

// Length of UTF-8 text as the count of UTF-16 units (characters of the
// platform's strings).
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character already counted at its first byte.
    if ((byte & 0xC0) == 0x80) continue;
    // A first byte of 0xF0 or more begins a character above U+FFFF, which takes two UTF-16 units.
    // A one-byte letter followed by a four-byte emoji therefore counts 1 + 2 = 3.
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Whether text starts (or, with atEnd, ends) with a blank: ASCII white space
// or one of Unicode's space characters; its length in bytes, else 0.
std::size_t BlankAt(std::string_view text, bool atEnd) {
  // No entry is empty, so 0 can only mean "no blank" and the loops in StringTrim must end. The
  // size is in UTF-8 bytes: 1 for a space, 2 for U+00A0, 3 for U+3000.
  static const std::string_view blanks[] = {" ", "\t", "\n", "\v", "\f", "\r", "\u0085", "\u00A0", "\u1680",
                                            "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                            "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
                                            "\u205F", "\u3000"};
  for (std::string_view blank : blanks)
    if (atEnd ? text.ends_with(blank) : text.starts_with(blank)) return blank.size();
  return 0;
}

void StartAtOnce(const engine::tween::TweenPtr& tween) {
  // Tweens play from the frame after they are made; nothing else to do here.
  (void)tween;
}

// Searches depth first and tests a transform before its children, so the starting transform can
// itself be a match and parents come ahead of their descendants in found.
void Collect(Transform& transform, const std::string& name, bool includeInactive, bool firstOnly,
             std::vector<Transform*>& found) {
  engine::GameObject* object = transform.gameObject();
  // An inactive object ends the search of its whole branch, since nothing below it is active in
  // the hierarchy either.
  if (!includeInactive && object && !object->activeInHierarchy()) return;
  if (object && object->name() == name) {
    found.push_back(&transform);
    if (firstOnly) return;
  }
  for (int i = 0; i < transform.childCount(); ++i) {
    Collect(*transform.GetChild(i), name, includeInactive, firstOnly, found);
    // Passes a hit up through each level, so the remaining siblings are not searched.
    if (firstOnly && !found.empty()) return;
  }
}

// Turns a script's path into a folder below the persistent data folder. An empty path or "." means
// that folder itself; other relative paths go through SafePath::Join.
std::filesystem::path ConfinedFolder(const std::string& path) {
  const auto& root = engine::Application::persistentDataPath();
  std::filesystem::path given(path);
  if (given.is_absolute()) {
    // With a root of /data/app, "/data/app/x/../lua" becomes "lua" and is accepted, while
    // "/data/other" becomes "../other" and is refused below. An empty result means that no
    // relative path exists.
    auto relative = given.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
      throw std::runtime_error("GetDirectoryFiles: folder outside the persistent data folder: " + path);
    return relative == "." ? root : engine::SafePath::Join(root, relative.generic_string());
  }
  return path.empty() || path == "." ? root : engine::SafePath::Join(root, path);
}

}  // namespace

bool LuaHelper::CheckDefine(const std::string& define) {
  // The defaults go in only while the set is empty, so entries put there beforehand replace them
  // instead of adding to them.
  if (defines.empty()) defines = {"TW", "FBSDK", "Release", "ASYNC_MODE"};
  return defines.contains(define);
}

std::string LuaHelper::GetVersion() {
  static constexpr const char* kNames[] = {"Debug", "QA", "Release", "ReleaseTest"};
  // The build version's number is the index into kNames, so the order of the names must match the
  // order of its values.
  return QZResourceManager::APP_VERSION + "_" + kNames[static_cast<int>(kBuildVersion)];
}

engine::Behaviour* LuaHelper::GetPanelManager() { return Manager("PanelManager"); }
engine::Behaviour* LuaHelper::GetResManager() { return Manager("ResourceManager"); }
engine::Behaviour* LuaHelper::GetNetManager() { return Manager("NetworkManager"); }
engine::Behaviour* LuaHelper::GetSoundManager() { return Manager("SoundManager"); }
engine::Behaviour* LuaHelper::GetPoolManager() { return Manager("ObjectPoolManager"); }
void LuaHelper::Quit() { engine::Application::Quit(); }

void LuaHelper::OnCallLuaFunc(const std::vector<std::uint8_t>& data_buffer, int data_Length,
                              const LuaFunctionRef& func) {
  if (func) {
    // The length is held between 0 and the buffer's size: for 10 bytes, 20 gives 10 and -3 gives
    // 0. The negative case is removed before the cast, which would turn it into a huge unsigned
    // number.
    std::size_t length = std::min(data_buffer.size(), static_cast<std::size_t>(std::max(0, data_Length)));
    // The string is built with an explicit length, so zero bytes inside the data do not cut it
    // short.
    func.Call(std::string(reinterpret_cast<const char*>(data_buffer.data()), length));
  }
  // Logs the size of the whole buffer, not the shortened length passed to Lua, and does so even
  // without a function.
  engine::Debug::LogWarning("OnCallLuaFunc length:>>" + std::to_string(data_buffer.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data, const LuaFunctionRef& func) {
  engine::Debug::LogWarning("OnJsonCallback data:>>" + data + " lenght:>>" + std::to_string(Utf16Length(data)));
  if (func) func.Call(data);
}

const Encoding* LuaHelper::GetEncoding(int codepage) { return Encoding::FromCodePage(codepage); }

std::vector<std::uint8_t> LuaHelper::ToUTF8Bytes(const std::string& value) {
  std::string_view text(value);
  // A leading UTF-8 byte order mark is dropped so that it does not become part of the data; only
  // one is removed.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return {text.begin(), text.end()};
}

// The platform's default encoding is UTF-8.
std::vector<std::uint8_t> LuaHelper::ToDefultBytes(const std::string& value) { return ToUTF8Bytes(value); }

std::string LuaHelper::BytesToString(const Encoding& encoding, const std::vector<std::uint8_t>& bytes) {
  // Blanks at both ends are lost here, so text that begins or ends with them does not survive a
  // trip through StringToBytes and back.
  return StringTrim(encoding.GetString(bytes));
}

std::vector<std::uint8_t> LuaHelper::StringToBytes(const Encoding& encoding, const std::string& s) {
  return encoding.GetBytes(s);
}

std::string LuaHelper::StringTrim(const std::string& text) {
  // Each pass cuts one whole blank character, never part of one. Text made only of blanks is used
  // up by the first loop and comes back empty.
  std::string_view view(text);
  while (std::size_t n = BlankAt(view, false)) view.remove_prefix(n);
  while (std::size_t n = BlankAt(view, true)) view.remove_suffix(n);
  return std::string(view);
}

std::string LuaHelper::Int64ToString(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 8)
    throw std::runtime_error("Int64ToString needs 8 bytes, got " + std::to_string(bytes.size()));
  std::uint64_t bits = 0;
  // Byte 0 is the lowest, so the loop starts from byte 7. The bytes 1, 2 and six zeros give 1 + 2
  // * 256 = "513". Bytes after the eighth are ignored.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
  // The signed cast makes eight bytes of 0xFF read as "-1".
  return std::to_string(static_cast<std::int64_t>(bits));
}

std::vector<std::uint8_t> LuaHelper::StringToInt64(const std::string& s) {
  std::string_view text = s;
  // from_chars takes a minus sign but no plus, so a leading plus is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to fill the whole text: "12a", " 12" and "" throw, and so does a value outside
  // the 64-bit range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error("StringToInt64: not a 64-bit decimal number: \"" + s + "\"");
  auto bits = static_cast<std::uint64_t>(value);
  std::vector<std::uint8_t> bytes(8);
  // Writes the lowest byte first, the reverse of Int64ToString: 513 becomes 1, 2 and six zeros.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return bytes;
}

// A tick is 100 nanoseconds, so 25,000,000 ticks are 2.5 seconds.
double LuaHelper::GetTotalSeconds(double ticks) { return ticks / 10'000'000.0; }

std::string LuaHelper::MD5(const std::string& value) { return ExtensionUtil::MD5(std::string_view(value)); }

engine::Color LuaHelper::GetColor(float r, float g, float b, float a) {
  // Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2. Alpha is on the same scale, and values outside
  // the range are not clamped here.
  return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

void LuaHelper::SetColor(engine::Component* uiComponent, engine::Color color) {
  // dynamic_cast gives null for a null pointer or another type, so a component that is neither a
  // Graphic nor a Shadow is left as it is, without an error.
  if (auto* graphic = dynamic_cast<engine::ui::Graphic*>(uiComponent)) {
    graphic->set_color(color);
  } else if (auto* effect = dynamic_cast<engine::ui::Shadow*>(uiComponent)) {
    effect->set_effectColor(color);
  }
}

void LuaHelper::AddInputFieldValueChangeEvent(engine::ui::InputField& inputField, LuaFunctionRef luaFunction) {
  // The listener holds its own copy of the function reference, because the parameter is gone once
  // this call returns.
  inputField.AddValueChangedListener([luaFunction](const std::string& text) {
    if (luaFunction) luaFunction.Call(text);
  });
}

void LuaHelper::DoTweenMove(Transform& trans, float x, float y, float z, float time) {
  // The tween is not handed back, so a script cannot stop or chain it through this helper.
  StartAtOnce(engine::tween::DOMove(trans, {x, y, z}, time));
}

void LuaHelper::DoTweenLocalMove(Transform& trans, float x, float y, float z, float time) {
  StartAtOnce(engine::tween::DOLocalMove(trans, {x, y, z}, time));
}

void LuaHelper::DoTweenAnchoredPosition(engine::RectTransform& trans, float x, float y, float time) {
  StartAtOnce(engine::tween::DOAnchorPos(trans, {x, y}, time));
}

void LuaHelper::DoTweenDOJumpUI(engine::RectTransform& transRect, float x, float y, float z, float jumpPower,
                                int numJumps, float duration, bool snapping) {
  StartAtOnce(engine::tween::DOJump(transRect, {x, y, z}, jumpPower, numJumps, duration, snapping));
}

void LuaHelper::DoTweenDOScale(engine::RectTransform& transRect, float endValue, float duration) {
  // One end value is used for all three axes, so the target scale is uniform.
  StartAtOnce(engine::tween::DOScale(transRect, {endValue, endValue, endValue}, duration));
}

Transform* LuaHelper::FindChildRecursively(Transform& transform, const std::string& name, bool includeInactive) {
  std::vector<Transform*> found;
  Collect(transform, name, includeInactive, true, found);
  return found.empty() ? nullptr : found.front();
}

std::vector<Transform*> LuaHelper::FindChildsRecursively(Transform& transform, const std::string& name,
                                                         bool includeInactive) {
  std::vector<Transform*> found;
  Collect(transform, name, includeInactive, false, found);
  return found;
}

// Sets the flag on the object and on each descendant, not just at the top. Children that had been
// switched off one by one are therefore switched on too when active is true.
void LuaHelper::SetChildsActive(engine::GameObject& gameObject, bool active) {
  gameObject.SetActive(active);
  Transform* transform = gameObject.transform();
  for (int i = 0; i < transform->childCount(); ++i)
    if (engine::GameObject* child = transform->GetChild(i)->gameObject()) SetChildsActive(*child, active);
}

std::pair<float, float> LuaHelper::GetRectTransformCenter(const engine::RectTransform& rt) {
  auto corners = rt.GetWorldCorners();
  // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre even when the
  // rectangle is rotated. Corners at (10, 20) and (110, 60) give (60, 40), in world coordinates.
  return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
}

std::pair<float, float> LuaHelper::GetRectTransformSize(const engine::RectTransform& rt) {
  auto corners = rt.GetWorldCorners();
  // Taking the corners back into the rectangle's own space removes its scale and rotation, so the
  // size is in local units and not as it appears in the world.
  engine::Vector3 bottomLeft = rt.InverseTransformPoint(corners[0]);
  engine::Vector3 topRight = rt.InverseTransformPoint(corners[2]);
  return {std::abs(topRight.x - bottomLeft.x), std::abs(topRight.y - bottomLeft.y)};
}

std::vector<std::string> LuaHelper::GetDirectoryFiles(const std::string& path, const std::string& searchPattern) {
  std::filesystem::path folder = ConfinedFolder(path);
  std::vector<std::string> files;
  std::error_code error;
  // A folder that cannot be opened gives no entries and sets error, which the check after the loop
  // turns into an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    std::string name = entry.path().filename().string();
    // FNM_PERIOD means a leading dot must be written out in the pattern, so "*.txt" finds "a.txt"
    // but not ".a.txt".
    if (fnmatch(searchPattern.c_str(), name.c_str(), FNM_PERIOD) == 0) files.push_back(entry.path().string());
  }
  if (error) throw std::runtime_error("GetDirectoryFiles: cannot list " + folder.string() + ": " + error.message());
  // Directory order is unspecified, so sorting gives scripts the same order on each call.
  std::sort(files.begin(), files.end());
  return files;
}

int LuaHelper::GetAvailableSpace() {
  // The limit is applied before the narrowing cast, so a very large disk reports the greatest int
  // and not a wrapped number.
  return static_cast<int>(std::min<long long>(kits::AvailableSpaceMegabytes(), INT32_MAX));
}

bool LuaHelper::IsSimpleDiskUtilsWork() {
  try {
    // The number itself is not needed; the test is whether asking for it throws.
    kits::AvailableSpaceMegabytes();
    return true;
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
    return false;
  }
}

void LuaHelper::InitNotification() { initNotification = true; }

void LuaHelper::AddNotifications(long long secondsFromNow, const std::string& title, const std::string& subtitle,
                                 const std::string& content) {
  // Keeps the id that Schedule returns, since cancelling later needs it.
  notificationIndex.push_back(kits::Kits::notifications().Schedule(secondsFromNow, title, subtitle, content));
}

void LuaHelper::SaveNotifications(const std::string& fileName) {
  // With nothing scheduled no file is written, so one saved earlier keeps its contents.
  if (notificationIndex.empty()) return;
  QZResourceManager::WriteText(fileName, nlohmann::json(notificationIndex).dump(2));
}

void LuaHelper::ClearAllNotifications(const std::string& fileName) {
  std::string text = QZResourceManager::ReadText(fileName);
  // Leaves before the ids in memory are touched, so a missing or empty save clears nothing.
  if (text.empty()) return;
  // With exceptions turned off, malformed text gives a discarded value that is not an array; the
  // list then ends up empty and nothing is cancelled.
  nlohmann::json ids = nlohmann::json::parse(text, nullptr, false);
  // The list is rebuilt from the file alone, so an id has to be saved with SaveNotifications
  // before this call can cancel it.
  notificationIndex.clear();
  if (ids.is_array())
    for (const auto& id : ids)
      if (id.is_number_integer()) notificationIndex.push_back(id.get<int>());
  for (int id : notificationIndex) kits::Kits::notifications().Cancel(id);
  notificationIndex.clear();
}

void LuaHelper::InitIAP(LuaFunctionRef success, LuaFunctionRef fail, LuaFunctionRef query,
                        std::vector<std::string> productName, const std::string& publicKey) {
  // The callbacks and product names are moved on, so CashFlowManager receives them without another
  // copy being made here.
  CashFlowManager::Init(std::move(success), std::move(fail), std::move(query), std::move(productName), publicKey);
}

void LuaHelper::BuyPoint(double index) { CashFlowManager::BuyPoint({index}); }
void LuaHelper::FinishBuy(const std::string& transactionIdentifier) { CashFlowManager::FinishBuy(transactionIdentifier); }
void LuaHelper::QueryReceipt() { CashFlowManager::QueryReceipt(); }
void LuaHelper::InitMyCard(LuaFunctionRef success, LuaFunctionRef fail) { MyCard::Init(std::move(success), std::move(fail)); }
void LuaHelper::BuyMyCard(const std::string& iAuthCode, const std::string& ObjName, bool sandBoxMode) {
  MyCard::StartPay(iAuthCode, ObjName, sandBoxMode);
}
void LuaHelper::InitAliPay() { Alipay::Init(); }
void LuaHelper::BuyAliPay(const std::string& s_appid, const std::string& s_seller, const std::string& s_Key,
                          const std::string& s_notify_url, const std::string& s_out_trade_no,
                          const std::string& s_Title, const std::string& s_body, const std::string& s_total_fee) {
  // These are eight strings in a row, so the compiler cannot notice two that are swapped; the
  // order has to stay in step with Alipay::Buy.
  Alipay::Buy(s_appid, s_seller, s_Key, s_notify_url, s_out_trade_no, s_Title, s_body, s_total_fee);
}

}  // namespace qz
