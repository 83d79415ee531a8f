// Scripts drive the tween engine and TweenPack.
#include <gtest/gtest.h>

#include "lua/LuaTestHost.h"

namespace {

using luatest::LuaTestHost;

class TweenBindingsTest : public ::testing::Test {
 protected:
  void Frames(int count) {
    for (int i = 0; i < count; ++i) host.loop().Step();
  }
  LuaTestHost host;
};

TEST_F(TweenBindingsTest, ACutSceneSequenceFromTweenPackPlaysToItsEnd) {
  host.Run(R"(
    npc = Engine.GameObject("npc")
    seq = TweenPack.GetEmptySequence()
    TweenPack.DoLocalMove(seq, npc.transform, {x = 3, y = 0, z = 0}, 0.5, 1)
    TweenPack.DoCountingTime(seq, 1, 0, TweenPack.ETweenAddKind.Join)
    TweenPack.DoRotate(seq, npc.transform, {0, 0, 720}, 0.2, 7)
    finished = false
    seq:OnComplete(function() finished = true end)
  )");
  // The sum is 0.2 + 0.1 + 0.5 + 1 = 1.8. The odd tail comes from adding in single precision and
  // printing the result as a Lua double.
  EXPECT_EQ(host.Eval("return seq:Duration()"), "1.8000000715256") << "0.2 prepended, the 0.1 s wait, the move, then the 1 s wait: a joined counting time is appended";
  Frames(60);
  EXPECT_EQ(host.Eval("return finished"), "false") << "paused until played";
  host.Run("seq:Play()");
  // Sixty frames have to cover the 1.8 s, so a step must average at least 0.03 s.
  Frames(60);
  EXPECT_EQ(host.Eval("return finished"), "true");
  EXPECT_EQ(host.Eval("return npc.transform.localPosition.x"), "3");
  // The angle reads back as 720, not wrapped to 0, so both full turns are kept.
  EXPECT_EQ(host.Eval("return npc.transform.localEulerAngles.z"), "720");
}

TEST_F(TweenBindingsTest, ValueTweensShortcutsAndKillByTarget) {
  host.Run(R"(
    local T = Engine.Tweening
    value = 0
    T.Tweens.To(function() return value end, function(v) value = v end, 10, 0.2):SetEase(T.Ease.Linear)
    box = Engine.GameObject("box")
    T.Tweens.DOMove(box.transform, {x = 5}, 1)
    T.Tweens.DOScale(box.transform, 2, 1)
  )");
  // Ten frames must outlast the 0.2 s value tween yet end before the 1 s box tweens, or Kill would
  // not find both. That holds for steps between 0.02 s and 0.1 s.
  Frames(10);
  EXPECT_EQ(host.Eval("return value"), "10");
  EXPECT_EQ(host.Eval("return Engine.Tweening.Tweens.Kill(box.transform)"), "2");
  EXPECT_EQ(host.Eval("return Engine.Tweening.Tweens.IsTweening(box.transform)"), "false");
  EXPECT_NE(host.ErrorOf("Engine.Tweening.Tweens.DOMove(box.transform, 5, 1)"), "") << "a number is no Vector3";
}

}  // namespace
