-- The title panel: the logo texture and title text of the bundles, a hint
-- and a start button whose texts come through string.Get. The step opens it,
-- keeps a screenshot of it and waits for a click on the start button (with a
-- click sound and the press scale); a run without input goes on after a
-- while. The panel then fades out.
local PanelKit = require "Logic/PanelKit"
local RM = QZResourceManager

TitlePanel = {}

-- Frames between opening and the screenshot, and the most the panel waits
-- for the start button after it.
local SHOT_AFTER = 3
local WAIT_FRAMES = 50
local FADE_SECONDS = 0.3

local state = {}

function TitlePanel.Initialize(panel)
  local c = TitlePanel.controller
  local group = panel:GetComponent(Engine.CanvasGroup)
  local start = c:FindEvent("Start")
  -- Until the screenshot is kept the button neither scales nor starts.
  start.clickScale = false
  start:SetListener(UIEventKind.PointerClick, function()
    if state.shot then state.started = true end
  end)
  c:SetFadeOut(FADE_SECONDS, function(progress) group.alpha = 1 - progress end)
  c.onVisible = function(visible)
    if not visible and state.closing then state.hidden = true end
  end
end

local function show()
  local c = TitlePanel.controller
  c:FindText("Title").text = state.title:gsub("%s+$", "")
  c:FindRawImage("Logo").texture = state.logo
  c:Open()
  state.openedAt = PanelKit.Frame()
  print("[Game] title panel: " .. c:FindText("Hint").text)
end

TitlePanel.step = {
  name = "title panel",
  start = function()
    RM.LoadData("title", PanelKit.LOCK, function(reader) state.title = reader:ReadBytes(reader.length) end)
    RM.Load("logo", PanelKit.LOCK, function(name, texture) state.logo = texture end)
    PanelKit.Load("TitlePanel", TitlePanel)
  end,
  done = function()
    local c = TitlePanel.controller
    if not (c and state.title and state.logo) then return false end
    if not state.openedAt then
      show()
      return false
    end
    local frames = PanelKit.Frame() - state.openedAt
    if not state.shot and frames >= SHOT_AFTER then
      PanelKit.Screenshot("title")
      state.shot = true
      c:FindEvent("Start").clickScale = true
    end
    if not state.closing and (state.started or frames > SHOT_AFTER + WAIT_FRAMES) then
      print("[Game] title panel: " .. (state.started and "start pressed" or "nobody pressed start"))
      state.closing = true
      c:Close()
    end
    return state.hidden == true
  end,
}

return TitlePanel
