-- The sample's own screen, built from what the game brought: the title text
-- of its bundle, the logo texture of its bundle, the background picture of its
-- opaque picture pack, a coin from its alpha picture pack and a star of its
-- atlas. It goes beneath the character, on the start scene's canvas.
local TitleScreen = {}

-- A UI object below parent, anchored at (ax, ay) of it, at (x, y), w x h.
local function place(name, parent, ax, ay, x, y, w, h)
  local object = Engine.GameObject(name, true)
  object.transform:SetParent(parent, false)
  local rect = object.transform
  rect.anchorMin = { ax, ay }
  rect.anchorMax = { ax, ay }
  rect.anchoredPosition = { x, y }
  rect.sizeDelta = { w, h }
  return object
end

local function show(found)
  local canvas = Engine.GameObject.Find("UI").transform
  local root = Engine.GameObject("TitleScreen", true)
  root.transform:SetParent(canvas, false)
  root.transform:SetAsFirstSibling()  -- beneath the character
  local rect = root.transform
  rect.anchorMin = { 0, 0 }
  rect.anchorMax = { 1, 1 }
  rect.sizeDelta = { 0, 0 }

  local background = root:AddComponent("Engine.UI.RawImage")
  background.texture = found.background
  background.color = { r = 0.55, g = 0.55, b = 0.6, a = 1 }

  local title = place("Title", rect, 0.5, 1, 0, -70, 1000, 90):AddComponent("Engine.UI.Text")
  title.text = (found.texts.title or "Sample Quest"):gsub("%s+$", "")
  title.fontSize = 60
  title.alignment = Engine.TextAnchor.MiddleCenter
  title.color = { r = 1, g = 0.92, b = 0.7, a = 1 }

  if found.logo then
    local logo = place("Logo", rect, 0, 1, 170, -90, 240, 120):AddComponent("Engine.UI.RawImage")
    logo.texture = found.logo
  end
  if found.coin then
    local coin = place("Coin", rect, 1, 1, -200, -90, 64, 64):AddComponent("Engine.UI.RawImage")
    coin.texture = found.coin
  end
  local star = QZAtlasManager.Get("Common", "star")
  if star then
    local image = place("Star", rect, 1, 1, -110, -90, 64, 64):AddComponent("Engine.UI.Image")
    image.sprite = star
  end
end

function TitleScreen.Step(found)
  return {
    name = "title screen",
    start = function() show(found) end,
    done = function() return true end,
  }
end

return TitleScreen
