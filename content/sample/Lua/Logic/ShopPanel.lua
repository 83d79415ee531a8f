-- The shop panel: a dropdown of categories, an account name checked by
-- TextChecker, a slider for the count, a toggle group for the product and a
-- buy button that buys through the store (ClientHost.LuaHelper.BuyPoint);
-- its labels' tokens come through string.Get. The step opens it with a fade,
-- keeps a screenshot once a purchase went through and closes it; it gives up
-- sooner when nobody touches it than while someone fills it in.
local PanelKit = require "Logic/PanelKit"
local H = ClientHost.LuaHelper

ShopPanel = {}

local PRODUCTS = { "points_100", "points_500" }
local SHOT_AFTER = 4
local IDLE_FRAMES = 45
local WAIT_FRAMES = 90
local FADE_SECONDS = 0.3

local state = { count = 1 }

local function text(id)
  return string.Get(id) or ""
end

-- Someone uses the open panel.
local function touched()
  if state.openedAt then state.touched = true end
end

local function checkAccount(name)
  touched()
  state.account = name
  state.accountValid = TextChecker.Check(name, TextChecker.Account, 6, 12)
  ShopPanel.controller:FindText("AccountHint").text = text(state.accountValid and 2010 or 2011)
end

local function buy()
  local c = ShopPanel.controller
  touched()
  if state.buying or state.bought then return end
  if not state.accountValid then
    c:FindText("Result").text = text(2011)
    return
  end
  state.buying = true
  H.BuyPoint(c:FindToggle("Points500").isOn and 2 or 1)
end

local function bought(orderId, productId)
  H.FinishBuy(productId)
  local line = string.format("%s%s × %d（%s，%s）", text(2012), productId, state.count, state.category, state.account)
  ShopPanel.controller:FindText("Result").text = line
  print("[Game] shop: " .. line)
  state.bought = PanelKit.Frame()
end

local function failed(err, code)
  ShopPanel.controller:FindText("Result").text = text(2013) .. tostring(err)
  print("[Game] shop: purchase failed: " .. tostring(err) .. " (" .. tostring(code) .. ")")
  state.buying = false
end

function ShopPanel.Initialize(panel)
  local c = ShopPanel.controller
  local categories = PanelKit.Data().categories
  local category = c:FindDropdown("Category")
  category:ClearOption()
  for _, name in ipairs(categories) do category:AddOption(name) end
  category:AddListener(function(index)
    touched()
    state.category = categories[index + 1]
  end)
  category.value = 0

  local account = c:FindInputField("Account")
  account:AddListener(checkAccount)
  checkAccount("")

  local countLabel = c:FindText("CountValue")
  c:FindSlider("Count"):AddListener(function(slider)
    touched()
    state.count = math.floor(slider.value + 0.5)
    countLabel.text = tostring(state.count)
  end)
  countLabel.text = tostring(state.count)

  c:SelectToggle("Points100")
  c:FindToggle("Points100").isOn = true
  c:FindEvent("Buy"):SetListener(UIEventKind.PointerClick, buy)

  local group = panel:GetComponent(Engine.CanvasGroup)
  c:SetFadeIn(FADE_SECONDS, function(progress) group.alpha = progress end)
end

ShopPanel.step = {
  name = "shop panel",
  start = function()
    H.InitIAP(bought, failed, function() end, PRODUCTS, "SAMPLE-PUBLIC-KEY")
    PanelKit.Load("ShopPanel", ShopPanel)
  end,
  done = function()
    local c = ShopPanel.controller
    if not c then return false end
    local now = PanelKit.Frame()
    if not state.openedAt then
      c:Open()
      state.openedAt = now
      print("[Game] shop panel: " .. c:FindText("Heading").text)
      return false
    end
    if state.bought and not state.shotAt and now - state.bought >= SHOT_AFTER then
      PanelKit.Screenshot("shop")
      state.shotAt = now
    end
    -- Closed a frame after the screenshot, so that the picture shows the panel.
    local patience = state.touched and WAIT_FRAMES or IDLE_FRAMES
    local finished = (state.shotAt and now > state.shotAt) or (not state.bought and now - state.openedAt > patience)
    if not finished then return false end
    if not state.bought then print("[Game] shop panel: nothing bought") end
    c:Close()
    return true
  end,
}

return ShopPanel
