-- What the sample's panels share: the texts of their tokens (string.Get, from
-- Data/panel_texts.json), the click sound of their buttons
-- (AudioManager.PlayOnce) and the road of a panel from its bundle to the
-- screen. A panel is a template of the bundle ui_main whose root carries a
-- UIController and is named like the Lua table that drives it.
local cjson = require "cjson"
local RM = QZResourceManager

local PanelKit = { LOCK = "panels" }

local data
function PanelKit.Data()
  if not data then data = cjson.decode(RM.ReadText("Data/panel_texts.json")) end
  return data
end

-- The panels' texts by number; other numbers go to a string.Get defined
-- before this one.
local earlierGet = string.Get
function string.Get(id)
  local text = PanelKit.Data().texts[tostring(id)]
  if text then return text end
  if earlierGet then return earlierGet(id) end
end

-- The sample has no sound device; a click sound is a line of the log.
AudioManager = AudioManager or {}
if not AudioManager.PlayOnce then
  function AudioManager.PlayOnce(path, loops)
    print("[Game] sound: " .. path)
  end
end

-- Loads the template of the panel whose table is panelTable (named name),
-- instantiates it under the canvas and initialises its controller: the
-- tokens of its labels are replaced, name.Initialize runs with
-- panelTable.controller set, and the panel stays hidden until opened.
function PanelKit.Load(name, panelTable)
  RM.Load(name, PanelKit.LOCK, function(assetName, template)
    local panel = template:Instantiate(Engine.GameObject.Find("UI").transform)
    panelTable.controller = panel:GetComponent(UIController)
    panelTable.controller:Initialize("")
  end)
end

-- Keeps the picture of this frame as Screenshots/NAME.png in the data folder.
function PanelKit.Screenshot(name)
  Engine.ScreenCapture.CaptureScreenshot("Screenshots/" .. name .. ".png")
  print("[Game] screenshot of the " .. name .. " panel")
end

function PanelKit.Frame()
  return Engine.Time.frameCount
end

return PanelKit
