/*
 * Gives Lua scripts one flat set of native services: every function is static, so nothing has to
 * be created first, and src/boot/LuaHelper_lua.cpp wraps them one by one for the scripts. Objects
 * come in as engine references or pointers, callbacks as LuaFunctionRef, and binary data as byte
 * vectors. What must survive from one call to the next sits in the inline static set, flag and
 * list near the top, which the whole process shares without a lock. The platform answers are fixed
 * at compile time for Android, and the few services that have no result there are answered inline
 * with an empty string.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/TextureFormat.h"
#include "lua/binding/LuaFunctionRef.h"

namespace engine {
// Forward declarations are enough because these types appear below only as pointers, references
// and vector elements that are pointers. Code that uses their members must include the full
// headers, as the bindings do.
class Behaviour;
class Component;
class GameObject;
class Transform;
class RectTransform;
}  // namespace engine

namespace engine::ui {
class InputField;
}

namespace qz {

class Encoding;

// The scripts' library of small services: build facts, the framework's
// managers, encodings and 64-bit numbers, MD5, tween shortcuts, scene-tree
// searches, local notifications, disk space and the payment entry points.
// Main thread only.
class LuaHelper {
 public:
  // The bindings list these four names one by one, so a value added here stays unknown to scripts
  // until it is registered there too.
  enum class EVersion { Debug = 0, QA = 1, Release = 2, ReleaseTest = 3 };
  // Fixed at compile time. The bindings publish the enumeration but not this constant.
  static constexpr EVersion kBuildVersion = EVersion::Release;

  // The bindings cast both formats to int, so scripts handle them as plain numbers.
  static constexpr engine::TextureFormat TextureFormat_RGB24 = engine::TextureFormat::RGB24;
  static constexpr engine::TextureFormat TextureFormat_RGBA4444 = engine::TextureFormat::RGBA4444;
  // Of these five flags only IsAndroidPlatform is true. Being constexpr, they cannot change at run
  // time.
  static constexpr bool IsApplePlatform = false;
  static constexpr bool IsAndroidPlatform = true;
  static constexpr bool IsStandalone = false;
  static constexpr bool IsMacOS = false;
  static constexpr bool IsEditor = false;

  // Being inline, this is a single object for the program although it is defined in a header. It
  // starts empty, and a name inserted twice is held once.
  static inline std::set<std::string> defines;
  static inline bool initNotification = false;
  // Unlike the set above, a vector keeps insertion order and repeated values.
  static inline std::vector<int> notificationIndex;

  // Build.
  static bool CheckDefine(const std::string& define);
  static std::string GetVersion();
  // There is no iOS version to report here, so the result is an empty string, which Lua treats as
  // true in a condition.
  static std::string GetiOSversion() { return {}; }

  // Framework.
  static engine::Behaviour* GetPanelManager();
  static engine::Behaviour* GetResManager();
  static engine::Behaviour* GetNetManager();
  static engine::Behaviour* GetSoundManager();
  static engine::Behaviour* GetPoolManager();
  static void Quit();

  // Callbacks.
  static void OnCallLuaFunc(const std::vector<std::uint8_t>& data_buffer, int data_Length, const LuaFunctionRef& func);
  static void OnJsonCallFunc(const std::string& data, const LuaFunctionRef& func);

  // Encodings and numbers.
  static const Encoding* GetEncoding(int codepage);
  static std::vector<std::uint8_t> ToUTF8Bytes(const std::string& value);
  static std::vector<std::uint8_t> ToDefultBytes(const std::string& value);
  // Takes the encoding by reference, so a pointer from GetEncoding must be checked for null before
  // it is passed on.
  static std::string BytesToString(const Encoding& encoding, const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint8_t> StringToBytes(const Encoding& encoding, const std::string& s);
  static std::string StringTrim(const std::string& text);
  // The 64-bit value travels as bytes because a Lua number is a double, exact only up to 2^53:
  // 9007199254740993 would become 9007199254740992.
  static std::string Int64ToString(const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint8_t> StringToInt64(const std::string& s);
  static double GetTotalSeconds(double ticks);
  static std::string MD5(const std::string& value);

  // Colours and UI.
  static engine::Color GetColor(float r, float g, float b, float a);
  // A graphic's colour, else a shadow or outline effect's colour, else nothing.
  static void SetColor(engine::Component* uiComponent, engine::Color color);
  // Takes the function by value, so the caller can move its reference in and give up ownership.
  static void AddInputFieldValueChangeEvent(engine::ui::InputField& inputField, LuaFunctionRef luaFunction);

  // Tweens: started at once with the default ease; not returned.
  static void DoTweenMove(engine::Transform& trans, float x, float y, float z, float time);
  static void DoTweenLocalMove(engine::Transform& trans, float x, float y, float z, float time);
  static void DoTweenAnchoredPosition(engine::RectTransform& trans, float x, float y, float time);
  static void DoTweenDOJumpUI(engine::RectTransform& transRect, float x, float y, float z, float jumpPower,
                              int numJumps, float duration, bool snapping);
  static void DoTweenDOScale(engine::RectTransform& transRect, float endValue, float duration);

  // Scene tree.
  static engine::Transform* FindChildRecursively(engine::Transform& transform, const std::string& name,
                                                 bool includeInactive);
  static std::vector<engine::Transform*> FindChildsRecursively(engine::Transform& transform, const std::string& name,
                                                               bool includeInactive);
  static void SetChildsActive(engine::GameObject& gameObject, bool active);
  // The two floats reach scripts as two separate results, not as a table.
  static std::pair<float, float> GetRectTransformCenter(const engine::RectTransform& rt);
  static std::pair<float, float> GetRectTransformSize(const engine::RectTransform& rt);

  // Files and disk. Folders are confined to the persistent data folder.
  static std::vector<std::string> GetDirectoryFiles(const std::string& path, const std::string& searchPattern);
  // The parameters are unnamed because they are ignored: no panel opens.
  static std::string SaveFilePanel(const std::string&, const std::string&, const std::string&, const std::string&) {
    return {};
  }
  static std::string OpenFolderPanel(const std::string&, const std::string&, const std::string&) { return {}; }
  static int GetAvailableSpace();
  static bool IsSimpleDiskUtilsWork();

  // Notifications.
  static void InitNotification();
  static void AddNotifications(long long secondsFromNow, const std::string& title, const std::string& subtitle,
                               const std::string& content);
  static void SaveNotifications(const std::string& fileName);
  static void ClearAllNotifications(const std::string& fileName);

  // Payments, forwarded to the payment bridges.
  static void InitIAP(LuaFunctionRef success, LuaFunctionRef fail, LuaFunctionRef query,
                      std::vector<std::string> productName, const std::string& publicKey);
  static void BuyPoint(double index);
  static void FinishBuy(const std::string& transactionIdentifier);
  static void QueryReceipt();
  static void InitMyCard(LuaFunctionRef success, LuaFunctionRef fail);
  static void BuyMyCard(const std::string& iAuthCode, const std::string& ObjName, bool sandBoxMode);
  static void InitAliPay();
  // All eight parameters are strings, so the compiler cannot notice two of them swapped; the order
  // must match the binding. The fee is text as well.
  static void BuyAliPay(const std::string& s_appid, const std::string& s_seller, const std::string& s_Key,
                        const std::string& s_notify_url, const std::string& s_out_trade_no, const std::string& s_Title,
                        const std::string& s_body, const std::string& s_total_fee);
};

}  // namespace qz
