// What scripts see of the helper library, as "ClientHost.LuaHelper".
#include "boot/ClientBindings.h"
#include "boot/LuaHelper.h"
#include "compression/Encoding.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/InputField.h"
#include "lua/binding/Binding.h"

namespace qz {
namespace {

using engine::RectTransform;
using engine::Transform;

// Wraps a borrowed encoding in the shared_ptr that the binding returns. The deleter does nothing,
// so dropping the last script reference frees nothing; in return, the encoding must outlive each
// handle given out.
std::shared_ptr<const Encoding> Static(const Encoding* encoding) {
  // Returns a truly empty pointer. Without this test a null would still get a control block and a
  // use count of 1.
  if (encoding == nullptr) return nullptr;
  return std::shared_ptr<const Encoding>(encoding, [](const Encoding*) {});
}

// Turns a pair into two Lua results, so a script writes "local x, y = ...". Widening float to
// double is exact, which also shows the float's rounding: 0.1f arrives as 0.10000000149011612.
LuaMultiResult Pair(std::pair<float, float> values) {
  return {{LuaValue(static_cast<double>(values.first)), LuaValue(static_cast<double>(values.second))}};
}

// LogLuaCallstack(L, message): the traceback of the calling script, logged as an error.
int LogLuaCallstack(lua_State* L) {
  // Reads the top of the stack, so with several arguments the last one is the message. The result
  // is null for a value that is neither a string nor a number.
  const char* message = lua_tostring(L, -1);
  // The debug table stays on the stack below the function fetched from it; the final lua_settop
  // removes it.
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  // lua_pushstring would push nil for a null pointer, so the fallback keeps the first argument of
  // traceback a string.
  lua_pushstring(L, message ? message : "");
  // Level 1 is the function that called traceback, which is this C function; the script's own
  // frames follow it in the trace.
  lua_pushinteger(L, 1);
  // The protected call turns an error inside traceback, or a debug.traceback that is missing, into
  // a non-zero status, and nothing is logged. The text is read while it is still on the stack,
  // which keeps it alive.
  if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) engine::Debug::LogError(lua_tostring(L, -1));
  // Clears the arguments, the debug table and the trace together; the script receives no result.
  lua_settop(L, 0);
  return 0;
}

// GetType(classname): the table of the registered class (or enumeration) of
// that full name, or nil for any other name.
int GetType(lua_State* L) {
  const char* wanted = lua_tostring(L, 1);
  // The registry decides first, so this is no general lookup of globals: "string" names a table in
  // standard Lua but gives nil unless a class is registered under that name.
  bool registered = false;
  // Comparing a std::string with a null pointer is undefined, so a missing name skips the search
  // and ends as nil.
  if (wanted != nullptr)
    for (const auto& summary : BindingRegistry::From(L).Summaries())
      if (summary.name == wanted) registered = true;
  lua_settop(L, 0);
  if (!registered) {
    lua_pushnil(L);
    return 1;
  }
  // The walk starts from a copy of the globals table on the stack, where the relative index -1 can
  // reach it.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::string_view rest(wanted);
  // Each round replaces the table on top with one of its fields. For
  // "ClientHost.LuaHelper.EVersion" the parts are "ClientHost", "LuaHelper" and "EVersion", after
  // which rest is empty. A value that is not a table stops the walk early, since indexing nil
  // would raise a Lua error.
  while (!rest.empty() && lua_istable(L, -1)) {
    std::size_t dot = rest.find('.');
    // lua_getfield needs a terminated string, which a piece of a string_view is not. With no dot
    // left, substr takes the whole remainder.
    std::string part(rest.substr(0, dot));
    lua_getfield(L, -1, part.c_str());
    // Drops the parent table, so exactly one value remains for the next round or for the return.
    lua_remove(L, -2);
    // The test for npos matters: npos + 1 wraps to 0, and the last part would then be looked up
    // again inside its own table.
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  // The walk can end on a value that is not a table; it is exchanged for nil, so the caller gets a
  // table or nil and nothing else.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return 1;
}

// Takes the builder by reference, as the other groups do, so that all of them add to the same
// class. The properties are given a getter only.
void RegisterFacts(ClassBuilder<LuaHelper>& helper) {
  helper.StaticProperty("TextureFormat_RGB24", [] { return static_cast<int>(LuaHelper::TextureFormat_RGB24); })
      .StaticProperty("TextureFormat_RGBA4444", [] { return static_cast<int>(LuaHelper::TextureFormat_RGBA4444); })
      .StaticProperty("IsApplePlatform", [] { return LuaHelper::IsApplePlatform; })
      .StaticProperty("IsAndroidPlatform", [] { return LuaHelper::IsAndroidPlatform; })
      .StaticProperty("IsStandalone", [] { return LuaHelper::IsStandalone; })
      .StaticProperty("IsMacOS", [] { return LuaHelper::IsMacOS; })
      .StaticProperty("IsEditor", [] { return LuaHelper::IsEditor; })
      .RawMethod("GetType", GetType)
      .Method("CheckDefine", [](const std::string& d) { return LuaHelper::CheckDefine(d); })
      .Method("GetVersion", [] { return LuaHelper::GetVersion(); })
      .Method("GetiOSversion", [] { return LuaHelper::GetiOSversion(); })
      .Method("GetPanelManager", [] { return LuaHelper::GetPanelManager(); })
      .Method("GetResManager", [] { return LuaHelper::GetResManager(); })
      .Method("GetNetManager", [] { return LuaHelper::GetNetManager(); })
      .Method("GetSoundManager", [] { return LuaHelper::GetSoundManager(); })
      .Method("GetPoolManager", [] { return LuaHelper::GetPoolManager(); })
      .Method("Quit", [] { LuaHelper::Quit(); });
}

// The two callback methods accept an optional function, while the payment and input field bindings
// require one.
void RegisterTexts(ClassBuilder<LuaHelper>& helper) {
  helper
      .Method("OnCallLuaFunc", [](const Bytes& data, int length, std::optional<LuaFunctionRef> func) {
        // With no function given, a default-constructed reference is passed, so the helper is
        // called either way and has to deal with an empty one.
        LuaHelper::OnCallLuaFunc(data, length, func.value_or(LuaFunctionRef{}));
      })
      .Method("OnJsonCallFunc", [](const std::string& data, std::optional<LuaFunctionRef> func) {
        LuaHelper::OnJsonCallFunc(data, func.value_or(LuaFunctionRef{}));
      })
      .Method("GetEncoding", [](int codepage) { return Static(LuaHelper::GetEncoding(codepage)); })
      .Method("ToUTF8Bytes", [](const std::string& v) { return LuaHelper::ToUTF8Bytes(v); })
      .Method("ToDefultBytes", [](const std::string& v) { return LuaHelper::ToDefultBytes(v); })
      .Method("BytesToString", [](const Encoding& e, const Bytes& b) { return LuaHelper::BytesToString(e, b); })
      .Method("StringToBytes", [](const Encoding& e, const std::string& s) { return LuaHelper::StringToBytes(e, s); })
      .Method("StringTrim", [](const std::string& t) { return LuaHelper::StringTrim(t); })
      .Method("Int64ToString", [](const Bytes& b) { return LuaHelper::Int64ToString(b); })
      .Method("StringToInt64", [](const std::string& s) { return LuaHelper::StringToInt64(s); })
      .Method("GetTotalSeconds", [](double ticks) { return LuaHelper::GetTotalSeconds(ticks); })
      .Method("MD5", [](const std::string& v) { return LuaHelper::MD5(v); });
}

// SetColor takes its target as a pointer, so the helper itself must handle null; the other methods
// here that act on a scene object take a reference.
void RegisterScene(ClassBuilder<LuaHelper>& helper) {
  helper
      .Method("GetColor", [](float r, float g, float b, float a) { return LuaHelper::GetColor(r, g, b, a); })
      .Method("SetColor", [](engine::Component* c, engine::Color color) { LuaHelper::SetColor(c, color); })
      .Method("AddInputFieldValueChangeEvent", [](engine::ui::InputField& field, LuaFunctionRef f) {
        // The lambda owns its copy of the reference and moves it on, leaving the helper as the
        // owner.
        LuaHelper::AddInputFieldValueChangeEvent(field, std::move(f));
      })
      .Method("DoTweenMove", [](Transform& t, float x, float y, float z, float time) { LuaHelper::DoTweenMove(t, x, y, z, time); })
      .Method("DoTweenLocalMove",
              [](Transform& t, float x, float y, float z, float time) { LuaHelper::DoTweenLocalMove(t, x, y, z, time); })
      .Method("DoTweenAnchoredPosition",
              [](RectTransform& t, float x, float y, float time) { LuaHelper::DoTweenAnchoredPosition(t, x, y, time); })
      .Method("DoTweenDOJumpUI",
              [](RectTransform& t, float x, float y, float z, float power, int jumps, float duration, bool snapping) {
                // Five neighbouring floats convert silently into one another, so the order here
                // must follow the declaration: x, y, z, jump power, then the jump count and the
                // duration.
                LuaHelper::DoTweenDOJumpUI(t, x, y, z, power, jumps, duration, snapping);
              })
      .Method("DoTweenDOScale", [](RectTransform& t, float end, float duration) { LuaHelper::DoTweenDOScale(t, end, duration); })
      .Method("FindChildRecursively", [](Transform& t, const std::string& name, bool includeInactive) {
        return LuaHelper::FindChildRecursively(t, name, includeInactive);
      })
      .Method("FindChildsRecursively", [](Transform& t, const std::string& name, bool includeInactive) {
        return LuaHelper::FindChildsRecursively(t, name, includeInactive);
      })
      .Method("SetChildsActive", [](engine::GameObject& o, bool active) { LuaHelper::SetChildsActive(o, active); })
      .Method("GetRectTransformCenter", [](const RectTransform& rt) { return Pair(LuaHelper::GetRectTransformCenter(rt)); })
      .Method("GetRectTransformSize", [](const RectTransform& rt) { return Pair(LuaHelper::GetRectTransformSize(rt)); })
      .RawMethod("LogLuaCallstack", LogLuaCallstack);
}

// The two panel methods stay registered although they only return an empty string, so a script
// shared between platforms can call them without hitting a nil function.
void RegisterDevice(ClassBuilder<LuaHelper>& helper) {
  helper
      .Method("GetDirectoryFiles",
              [](const std::string& path, const std::string& pattern) { return LuaHelper::GetDirectoryFiles(path, pattern); })
      .Method("SaveFilePanel", [](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        return LuaHelper::SaveFilePanel(a, b, c, d);
      })
      .Method("OpenFolderPanel", [](const std::string& a, const std::string& b, const std::string& c) {
        return LuaHelper::OpenFolderPanel(a, b, c);
      })
      .Method("GetAvailableSpace", [] { return LuaHelper::GetAvailableSpace(); })
      .Method("IsSimpleDiskUtilsWork", [] { return LuaHelper::IsSimpleDiskUtilsWork(); })
      .Method("InitNotification", [] { LuaHelper::InitNotification(); })
      .Method("AddNotifications", [](long long seconds, const std::string& title, const std::string& subtitle,
                                     const std::string& content) {
        LuaHelper::AddNotifications(seconds, title, subtitle, content);
      })
      .Method("SaveNotifications", [](const std::string& fileName) { LuaHelper::SaveNotifications(fileName); })
      .Method("ClearAllNotifications", [](const std::string& fileName) { LuaHelper::ClearAllNotifications(fileName); });
}

// The payment callbacks are handed over in the two Init calls; the purchase calls carry only
// values.
void RegisterPayments(ClassBuilder<LuaHelper>& helper) {
  helper
      .Method("InitIAP", [](LuaFunctionRef success, LuaFunctionRef fail, LuaFunctionRef query,
                            std::vector<std::string> products, const std::string& publicKey) {
        // The three functions and the product list are by-value parameters used just once, so
        // moving them avoids a second copy. The key is passed by reference and must be copied if
        // it is kept.
        LuaHelper::InitIAP(std::move(success), std::move(fail), std::move(query), std::move(products), publicKey);
      })
      .Method("BuyPoint", [](double index) { LuaHelper::BuyPoint(index); })
      .Method("FinishBuy", [](const std::string& id) { LuaHelper::FinishBuy(id); })
      .Method("QueryReceipt", [] { LuaHelper::QueryReceipt(); })
      .Method("InitMyCard", [](LuaFunctionRef success, LuaFunctionRef fail) {
        LuaHelper::InitMyCard(std::move(success), std::move(fail));
      })
      .Method("BuyMyCard", [](const std::string& code, const std::string& objName, bool sandBox) {
        LuaHelper::BuyMyCard(code, objName, sandBox);
      })
      .Method("InitAliPay", [] { LuaHelper::InitAliPay(); })
      .Method("BuyAliPay", [](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                              const std::string& e, const std::string& f, const std::string& g, const std::string& h) {
        // The letters stand for the declared parameters in order: a is s_appid, b s_seller, c
        // s_Key, d s_notify_url, e s_out_trade_no, f s_Title, g s_body and h s_total_fee.
        LuaHelper::BuyAliPay(a, b, c, d, e, f, g, h);
      });
}

}  // namespace

// Opens one class builder and passes it through the five groups, then registers the enumeration. A
// new helper function becomes visible to scripts only when one of these groups names it.
void RegisterLuaHelperBindings(BindingRegistry& registry) {
  // Scripts and GetType address the class by this full name, so changing it breaks each script
  // that uses it.
  auto helper = registry.Class<LuaHelper>("ClientHost.LuaHelper");
  RegisterFacts(helper);
  RegisterTexts(helper);
  RegisterScene(helper);
  RegisterDevice(helper);
  RegisterPayments(helper);
  // The dotted name puts the enumeration below the class, on the path that GetType follows part by
  // part.
  registry.Enum<LuaHelper::EVersion>("ClientHost.LuaHelper.EVersion")
      .Value("Debug", LuaHelper::EVersion::Debug)
      .Value("QA", LuaHelper::EVersion::QA)
      .Value("Release", LuaHelper::EVersion::Release)
      .Value("ReleaseTest", LuaHelper::EVersion::ReleaseTest);
}

}  // namespace qz
