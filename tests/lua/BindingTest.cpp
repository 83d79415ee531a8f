/*
 * Checks the binding layer between C++ and Lua by running short scripts against host classes made
 * for the purpose. RegisterProbe describes those classes to a registry, LuaTestHost takes it when
 * it is built, and each entry of kCases runs in a host of its own, where its returned text or its
 * error is compared. Many scripts read a member in a loop, because reads compiled by the JIT must
 * give the same values, type checks and errors as interpreted ones. The tests after the table
 * cover a callback kept beyond its Lua state and classes the host provides without RegisterProbe.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lua/LuaTestHost.h"
#include "lua/binding/Binding.h"
#include "lua/binding/LuaError.h"

namespace {

using luatest::LuaTestHost;

// A host class of the tests, registered as Test.Probe.
class Probe {
 public:
  // The gap between 1 and 5 matters: a mere range check would accept 4, but KindName(4) must fail
  // because no enumerator has that value.
  enum class EKind { None = 0, Small = 1, Large = 5 };

  int value = 7;
  std::string label = "probe";
  EKind kind = EKind::None;
  // Counts failed reads too, so a script can tell whether a getter that threw was run a second
  // time. The failure case reads well 399 times, fails in round 400 and expects exactly 400 here.
  int reads = 0;  // of checkedValue

  // Bound twice, as an ordinary property and as a plain one, so both kinds of read must turn the
  // exception into a Lua error. The count goes up before the check, since a throwing read would
  // otherwise leave no trace.
  int checkedValue() {
    ++reads;
    if (value < 0) throw std::runtime_error("negative value");
    return value;
  }

  int count() const { return static_cast<int>(listeners_.size()); }
  int doubled() const { return value * 2; }
  // Adding a function again does nothing, which works only if two references to the same Lua
  // function compare equal. The callback case adds f, f and g and expects a count of 2.
  void AddListener(const qz::LuaFunctionRef& listener) {
    for (const auto& existing : listeners_)
      if (existing == listener) return;
    listeners_.push_back(listener);
  }
  // Returns the sum of the listeners' results, or 0 without listeners. With f returning x and g
  // returning 2 * x, an argument of 5 gives 5 + 10 = 15. An error in a listener leaves the loop,
  // so later ones are not called. Argument errors count self as number 1, which is why a bad
  // argument here is reported as #2.
  int Notify(int argument) {
    int total = 0;
    for (const auto& listener : listeners_) total += listener.Call<int>(argument);
    return total;
  }
  // Calls back into Lua and reports what the host caught.
  std::string CatchFromCallback(const std::function<void()>& callback) {
    // Only a LuaError is caught, and other exceptions pass on to the caller. The text is returned
    // whole so that the script can look for the traceback in it.
    try {
      callback();
      return "no error";
    } catch (const qz::LuaError& failure) {
      return failure.what();
    }
  }
  // The message must arrive in Lua unchanged as the second result of pcall.
  void Fail(const std::string& why) { throw std::runtime_error("Probe failed: " + why); }

 private:
  std::vector<qz::LuaFunctionRef> listeners_;
};

// Inherits Probe's members.
class BigProbe : public Probe {};

// An engine object with plain fields, registered as Test.Gauge.
class Gauge : public engine::Object {
 public:
  // 0.5 is exact in binary, so 500 reads add up to exactly 250 and the comparison as text holds.
  double level = 0.5;
  bool on = true;

  // Strictly above 1: with level = i / 100, round 100 gives exactly 1 and does not count, which
  // leaves the 400 rounds from 101 to 500.
  bool high() const { return level > 1; }
  // The default level gives 50. A hot loop reads this while the object is destroyed in round 300,
  // and from then on the read must fail instead of returning a number.
  int percent() const { return static_cast<int>(level * 100); }
};

// A Field without an access argument and a Property with a getter alone cannot be assigned from
// Lua, which label and count are used to check. Callables that take a Probe first are called on an
// object with a colon, while Echo, Sum, Range and KindName take none and are called with a dot.
// Probe is registered ahead of BigProbe, which names it as its base.
void RegisterProbe(qz::BindingRegistry& registry) {
  // Constructor and Factory give Test.Probe two forms: no argument for the default object, one
  // integer for a chosen value. The Pick overloads are told apart by the count and kinds of the
  // Lua arguments, so Pick(1, 'a') gives "int,string" and Pick(true) matches none.
  registry.Class<Probe>("Test.Probe")
      .Constructor<>()
      .Factory([](int value) {
        auto probe = std::make_shared<Probe>();
        probe->value = value;
        return probe;
      })
      .Field("value", &Probe::value, qz::Access::ReadWrite)
      .Field("label", &Probe::label)
      .Field("kind", &Probe::kind, qz::Access::ReadWrite)
      .Property("count", &Probe::count)
      .Property("checkedValue", &Probe::checkedValue)
      .Field("reads", &Probe::reads)
      .PlainProperty("doubled", &Probe::doubled)
      .PlainProperty("plainKind", [](const Probe& p) { return p.kind; }, [](Probe& p, Probe::EKind k) { p.kind = k; })
      .PlainProperty("plainChecked", [](Probe& p) { return p.checkedValue(); })
      .Method("AddListener", &Probe::AddListener)
      .Method("Notify", &Probe::Notify)
      .Method("CatchFromCallback", &Probe::CatchFromCallback)
      .Method("Fail", &Probe::Fail)
      .Method("Pick", [](Probe&, int) { return std::string("int"); },
              [](Probe&, const std::string&) { return std::string("string"); },
              [](Probe&, int, const std::string&) { return std::string("int,string"); },
              [](Probe&, const std::shared_ptr<Probe>&) { return std::string("probe"); })
      .Method("Echo", [](const qz::Bytes& bytes) { return bytes; })
      .Method("Sum", [](const std::vector<double>& values) {
        double sum = 0;
        for (double v : values) sum += v;
        return sum;
      })
      .Method("Range", [](int n) {
        // Range(3) gives 10, 20, 30, and since Lua counts from 1, r[3] is 30. For n below 1 the
        // result is empty.
        std::vector<int> values;
        for (int i = 1; i <= n; ++i) values.push_back(i * 10);
        return values;
      })
      .Method("KindName", [](Probe::EKind kind) { return kind == Probe::EKind::Large ? "Large" : "other"; })
      .Indexer([](Probe& p, int index) { return p.value * index; });
  // Adds no members of its own, so value, label and doubled can reach a BigProbe only through its
  // base.
  registry.Class<BigProbe, Probe>("Test.BigProbe").Constructor<>();
  registry.Class<Gauge, engine::Object>("Test.Gauge")
      .Constructor<>()
      .Field("level", &Gauge::level, qz::Access::ReadWrite)
      .Field("on", &Gauge::on, qz::Access::ReadWrite)
      .PlainProperty("high", &Gauge::high)
      .PlainProperty("percent", &Gauge::percent);
  // Enumeration values behave as numbers in Lua, so Small + Large gives 6.
  registry.Enum<Probe::EKind>("Test.Probe.EKind")
      .Value("None", Probe::EKind::None)
      .Value("Small", Probe::EKind::Small)
      .Value("Large", Probe::EKind::Large);
}

struct BindingCase {
  // Also becomes the test's name once punctuation is replaced, so two names may not differ in
  // punctuation alone.
  const char* name;
  const char* code;      // a chunk; "return x" chunks give their value
  const char* expected;  // the returned value as text, or "error: <part of the message>"
};

// Hot cases run 500 rounds and check a total, so a single wrong read shows: 1 to 500 add up to
// 125250, and alternating 5 and 1 gives 250 * 5 + 250 * 1 = 1500. Others warm up a read with real
// Probe objects for 100 rounds and then present a file handle, a Gauge or a bare table with
// Probe's metatable, which must still raise the type error. Destroying an object in round 300
// shows that a warmed-up read still notices a dead object.
const BindingCase kCases[] = {
    {"read-only field assignment fails", "local p = Test.Probe() p.label = 'x'", "error: Test.Probe.label is read-only"},
    {"read-only property assignment fails", "local p = Test.Probe() p.count = 3", "error: Test.Probe.count is read-only"},
    {"read-write field works", "local p = Test.Probe() p.value = 12 return p.value", "12"},
    {"read-only value reads", "return Test.Probe().label", "probe"},
    {"unknown member read fails", "return Test.Probe().nothing", "error: Test.Probe has no member 'nothing'"},
    {"unknown member write fails", "Test.Probe().nothing = 1", "error: Test.Probe has no member 'nothing'"},
    {"method cannot be replaced", "Test.Probe().Pick = 1", "error: cannot assign to method Test.Probe.Pick"},
    {"constructor overloads", "return Test.Probe(3).value + Test.Probe.New().value", "10"},
    {"overload by number", "return Test.Probe():Pick(1)", "int"},
    {"overload by string", "return Test.Probe():Pick('a')", "string"},
    {"overload by count", "return Test.Probe():Pick(1, 'a')", "int,string"},
    {"overload by class", "return Test.Probe():Pick(Test.Probe())", "probe"},
    {"no matching overload", "return Test.Probe():Pick(true)", "error: no overload of 'Test.Probe.Pick' takes (Test.Probe, boolean)"},
    {"argument kind checked", "local p = Test.Probe() p.value = 'x'", "error: number expected, got string"},
    {"argument position named", "return Test.Probe():Notify('x')", "error: bad argument #2 to 'Test.Probe.Notify'"},
    {"self checked", "return Test.Probe.Notify(Engine.GameObject('g'), 1)", "error: Test.Probe expected, got Engine.GameObject"},
    {"enumeration values", "return Test.Probe.EKind.Small + Test.Probe.EKind.Large", "6"},
    {"enumeration from integer", "return Test.Probe.EKind.IntToEnum(5) == Test.Probe.EKind.Large", "true"},
    {"enumeration to integer", "return Test.Probe.EKind.ToInt(Test.Probe.EKind.Small)", "1"},
    {"invalid enumeration integer", "return Test.Probe.EKind.IntToEnum(9)", "error: invalid value 9 for Test.Probe.EKind"},
    {"invalid enumeration argument", "return Test.Probe.KindName(4)", "error: invalid value 4 for Test.Probe.EKind"},
    {"enumeration field", "local p = Test.Probe() p.kind = Test.Probe.EKind.Large return Test.Probe.KindName(p.kind)", "Large"},
    {"enumeration values are read-only", "Test.Probe.EKind.Small = 3", "error: Test.Probe.EKind.Small is read-only"},
    {"byte strings", "return #Test.Probe.Echo('a\\0b\\255')", "4"},
    {"arrays in", "return Test.Probe.Sum({1, 2, 3.5})", "6.5"},
    {"arrays out", "local r = Test.Probe.Range(3) return #r .. ':' .. r[3]", "3:30"},
    {"indexer by index", "local p = Test.Probe(4) return p[3]", "12"},
    {"indexer as Item", "return Test.Probe(4):Item(2)", "8"},
    {"callback identity", "local p = Test.Probe() local f = function(x) return x end local g = function(x) return 2 * x end\n"
                          "p:AddListener(f) p:AddListener(f) p:AddListener(g) return p.count .. ':' .. p:Notify(5)", "2:15"},
    {"host error becomes Lua error", "Test.Probe():Fail('on purpose')", "error: Probe failed: on purpose"},
    {"host error catchable with pcall", "local ok, e = pcall(Test.Probe().Fail, Test.Probe(), 'x') return tostring(ok) .. ' ' .. e", "false Probe failed: x"},
    {"Lua error reaches host with traceback",
     "return Test.Probe():CatchFromCallback(function() local t = nil; return t.x end):match('stack traceback') ~= nil", "true"},
    {"objects compare by identity", "local a = Engine.GameObject('Same') return Engine.GameObject.Find('Same') == a and rawequal(Engine.GameObject.Find('Same'), a)", "true"},
    {"distinct objects differ", "return Engine.GameObject('One') == Engine.GameObject('Two')", "false"},
    {"inherited members", "local g = Engine.GameObject('Named') return g.name .. ':' .. g.transform.gameObject.name", "Named:Named"},
    {"destroyed object recognised", "local g = Engine.GameObject('Gone') Engine.Object.DestroyImmediate(g) return Engine.Object.IsAlive(g)", "false"},
    {"destroyed object refuses members", "local g = Engine.GameObject('Gone') Engine.Object.DestroyImmediate(g) return g.name",
     "error: got a destroyed Engine.GameObject"},
    {"not creatable", "return Engine.Transform()", "error: Engine.Transform cannot be created from Lua"},
    {"transform find by name", "local root = Engine.GameObject('Root') local child = Engine.GameObject('Child') child.transform:SetParent(root.transform)\n"
                               "return root.transform:Find('Child') == child.transform", "true"},
    {"static property read-write", "Engine.Time.timeScale = 0.5 local s = Engine.Time.timeScale Engine.Time.timeScale = 1 return s", "0.5"},
    {"static property read-only", "Engine.Time.frameCount = 3", "error: Engine.Time.frameCount is read-only"},
    // Number and boolean reads in loops long enough for the JIT to compile them.
    {"hot number field", "local p, sum = Test.Probe(), 0 for i = 1, 500 do p.value = i sum = sum + p.value end return sum", "125250"},
    {"hot enumeration field", "local p, sum = Test.Probe(), 0 for i = 1, 500 do p.kind = i % 2 == 0 and 5 or 1 sum = sum + p.kind end return sum", "1500"},
    {"hot boolean property", "local g, n = Engine.GameObject('On'), 0 for i = 1, 500 do if g.activeSelf then n = n + 1 end end\n"
                             "g:SetActive(false) return n .. ':' .. tostring(g.activeSelf)", "500:false"},
    {"hot number property of an engine object", "local g, sum = Engine.GameObject('L'), 0 for i = 1, 500 do g.layer = i % 3 sum = sum + g.layer end return sum", "501"},
    {"hot inherited number field", "local b, sum = Test.BigProbe(), 0 for i = 1, 500 do sum = sum + b.value end return sum .. ':' .. b.label", "3500:probe"},
    {"hot boolean field", "local g, n = Test.Gauge(), 0 for i = 1, 500 do g.on = i > 100 if g.on then n = n + 1 end end\n"
                          "return n .. ':' .. tostring(g.on) .. ':' .. type(g.on)", "400:true:boolean"},
    {"hot number field of an engine object", "local g, sum = Test.Gauge(), 0 for i = 1, 500 do sum = sum + g.level end return sum", "250"},
    {"object destroyed during hot reads", "local g = Test.Gauge()\n"
                                         "for i = 1, 500 do if i == 300 then Engine.Object.DestroyImmediate(g) end local l = g.level end",
     "error: Test.Gauge expected, got a destroyed Test.Gauge"},
    {"property destroyed during hot reads", "local g = Engine.GameObject('Gone')\n"
                                           "for i = 1, 500 do if i == 300 then Engine.Object.DestroyImmediate(g) end local l = g.layer end",
     "error: got a destroyed Engine.GameObject"},
    {"getter failure during hot reads, each read once", "local p, e = Test.Probe() for i = 1, 500 do if i == 400 then p.value = -1 end\n"
                                                       "local ok ok, e = pcall(function() return p.checkedValue end) if not ok then break end end\n"
                                                       "return e .. ':' .. p.reads", "negative value:400"},
    {"property getter given another value", "local index = getmetatable(Test.Probe()).__index for i = 1, 100 do index(Test.Probe(), 'value') end\n"
                                            "return index(io.stdout, 'value')", "error: Test.Probe expected, got userdata"},
    // Plain getters, read like fields once compiled.
    {"hot plain getter", "local p, sum = Test.Probe(), 0 for i = 1, 500 do p.value = i sum = sum + p.doubled end return sum", "250500"},
    {"hot plain enumeration getter with setter", "local p, sum = Test.Probe(), 0 for i = 1, 500 do p.plainKind = i % 2 == 0 and 5 or 1 sum = sum + p.plainKind end\n"
                                                 "return sum .. ':' .. type(p.plainKind)", "1500:number"},
    {"hot plain boolean getter of an engine object", "local g, n = Test.Gauge(), 0 for i = 1, 500 do g.level = i / 100 if g.high then n = n + 1 end end\n"
                                                     "return n .. ':' .. tostring(g.high) .. ':' .. type(g.high)", "400:true:boolean"},
    {"hot inherited plain getter", "local b, sum = Test.BigProbe(), 0 for i = 1, 500 do sum = sum + b.doubled end return sum", "7000"},
    {"object destroyed during hot plain getter reads", "local g, sum = Test.Gauge(), 0\n"
                                                       "for i = 1, 500 do if i == 300 then Engine.Object.DestroyImmediate(g) end sum = sum + g.percent end",
     "error: Test.Gauge expected, got a destroyed Test.Gauge"},
    {"plain getter given another value", "local index = getmetatable(Test.Probe()).__index for i = 1, 100 do index(Test.Probe(), 'doubled') end\n"
                                         "return index(io.stdout, 'doubled')", "error: Test.Probe expected, got userdata"},
    {"plain getter given an object of another class", "local index = getmetatable(Test.Probe()).__index for i = 1, 100 do index(Test.Probe(), 'doubled') end\n"
                                                      "return index(Test.Gauge(), 'doubled')", "error: Test.Probe expected, got Test.Gauge"},
    {"plain getter given a table with the class's metatable", "local mt = getmetatable(Test.Probe()) for i = 1, 100 do local d = Test.Probe().doubled end\n"
                                                              "return setmetatable({}, mt).doubled", "error: Test.Probe expected, got table"},
    {"number field given a table with the class's metatable", "local mt = getmetatable(Test.Probe()) for i = 1, 100 do local v = Test.Probe().value end\n"
                                                              "return setmetatable({}, mt).value", "error: Test.Probe expected, got table"},
    {"plain getter that throws after hot reads", "local p, sum = Test.Probe(), 0 for i = 1, 500 do sum = sum + p.plainChecked end\n"
                                                 "p.value = -1 local ok, e = pcall(function() return p.plainChecked end) return sum .. ':' .. e", "3500:negative value"},
};

class BindingCaseTest : public testing::TestWithParam<BindingCase> {};

TEST_P(BindingCaseTest, BehavesAsExpected) {
  // A new host for each case keeps Lua globals left by one script away from the others.
  LuaTestHost host(RegisterProbe);
  const BindingCase& c = GetParam();
  std::string expected = c.expected;
  // The prefix picks the mode. An error only has to contain the words after these 7 characters, so
  // text around them does not matter, while a value must match in full.
  if (expected.starts_with("error: ")) {
    std::string error = host.ErrorOf(c.code);
    EXPECT_NE(error.find(expected.substr(7)), std::string::npos) << "error was: " << error;
  } else {
    std::string value;
    try {
      value = host.Eval(c.code);
    } catch (const qz::LuaError& failure) {
      // An unexpected error becomes the value, so the comparison fails with the Lua message in
      // view and no exception escapes.
      value = std::string("error: ") + failure.what();
    }
    EXPECT_EQ(value, expected);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "overload by number"
// becomes "overload_by_number". The cast to unsigned char is needed because isalnum is undefined
// for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, BindingCaseTest, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// The reference is declared outside the block so that it outlives the host and its Lua state.
TEST(BindingTest, HostHeldCallbackDiesWithItsState) {
  qz::LuaFunctionRef kept;
  {
    LuaTestHost host;
    host.Run("function Remember(x) return x * 2 end");
    kept = *host.lua().GetFunction("Remember");
    EXPECT_EQ(kept.Call<int>(21), 42);
    // Two separate lookups of one function must compare equal, the same equality AddListener needs
    // to skip duplicates.
    EXPECT_EQ(kept, *host.lua().GetFunction("Remember"));
  }
  // The state is gone here. The reference must know that, and a call must throw a LuaError instead
  // of entering the closed state.
  EXPECT_FALSE(kept.alive());
  EXPECT_THROW(kept.Call(), qz::LuaError);
}

TEST(BindingTest, ReadOnlyAppConstAndManagerClasses) {
  LuaTestHost host;
  EXPECT_EQ(host.Eval("return ClientHost.AppConst.DebugMode"), "true");
  EXPECT_EQ(host.Eval("return ClientHost.AppConst.AppName .. ClientHost.AppConst.ExtName"), "ClientHost.unity3d");
  EXPECT_NE(host.ErrorOf("ClientHost.AppConst.UpdateMode = true").find("read-only"), std::string::npos);
  EXPECT_EQ(host.Eval("return type(ClientHost.AppConst())"), "userdata");
  // The two type names are joined without a separator: "table" for Manager and "function" for
  // View.OnMessage.
  EXPECT_EQ(host.Eval("return type(Manager) .. type(View.OnMessage)"), "tablefunction");
  EXPECT_EQ(host.Eval("return LuaMgr.gameObject.name"), "GameManager");
}

TEST(BindingTest, DataBufferFromLua) {
  LuaTestHost host;
  // Values are read back in the order they were written, as the reader has to know each type and
  // the string's length of 2. The final 0 shows that length on a reading buffer is what remains
  // unread, not the total size.
  EXPECT_EQ(host.Eval(R"(
    local w = ClientHost.DataBuffer()
    w:WriteInt32(-2) w:WriteByte(7) w:WriteString('ok')
    local r = ClientHost.DataBuffer(w:ToBytes())
    return r:ReadInt32() .. ',' .. r:ReadByte() .. ',' .. r:ReadString(2) .. ',' .. r.length)"), "-2,7,ok,0");
  EXPECT_EQ(host.Eval("return ClientHost.DataBuffer.BIG5Encoding.CodePage"), "950");
  EXPECT_NE(host.ErrorOf("ClientHost.DataBuffer('../outside.bin', true)").find("outside.bin"), std::string::npos);
}

}  // namespace
