-- The sample's bag: a button on the title screen opens a screen (the template
-- BagScreen of the bundle ui_main) with a list of the 1,000 entries of
-- Data/bag.json shown through a pool of a screenful of rows, a pager of three
-- banners that wraps around, an accordion of two categories, a radar chart of
-- the hero's six attributes, a flip-book picture and a hit spark (effect 42,
-- Particle_00042 of the same bundle). The step waits a few seconds for the
-- player to open the bag; once open, it waits until the player has scrolled
-- the list, turned a banner and opened a category, and leaves the bag on
-- screen.
local cjson = require "cjson"
local RM = QZResourceManager

local BagScreen = {}

local WAIT_SECONDS = 3
-- Seconds the open bag stays after the last thing the player did, for the
-- slides and folds to end.
local SETTLE_SECONDS = 1
-- The open bag gives up waiting for the player after this long.
local OPEN_SECONDS = 20
local SPARK = 42
local CATEGORIES = {
  { name = "藥水 Potions", rows = { "Small potion", "Large potion", "Elixir" } },
  { name = "材料 Materials", rows = { "Iron ore", "Feather", "Gem dust" } },
}
-- Strength, agility, wisdom, vitality, luck, charm, in radius units of the chart.
local ATTRIBUTES = { 1.0, 0.7, 0.9, 0.5, 0.8, 0.6 }

local state = { open = false, scrolled = false, paged = false, tabOpened = false }

local function log(text)
  print("[Game] bag: " .. text)
end

local function child(object, path)
  local found = object.transform:Find(path)
  return found and found.gameObject
end

local function textOf(object, path)
  return child(object, path):GetComponent(Engine.UI.Text)
end

local function touched()
  state.lastTouch = Engine.Time.realtimeSinceStartup
end

local function fillList(screen)
  local entries = cjson.decode(RM.ReadText("Data/bag.json")).entries
  local list = child(screen, "List/Content"):GetComponent(UIScrollContent)
  local names, counts, pool = {}, {}, 0
  list.onInitialize = function(items)
    pool = #items
    for slot, item in ipairs(items) do
      names[slot - 1] = textOf(item.gameObject, "Name")
      counts[slot - 1] = textOf(item.gameObject, "Count")
    end
  end
  list.onItemChange = function(data, slot)
    local entry = entries[data + 1]
    if not entry then return false end
    names[slot].text = entry.name
    counts[slot].text = "x" .. entry.count
    return true
  end
  list.onRootChange = function(first)
    if first > 0 and not state.scrolled then
      state.scrolled = true
      touched()
      log("the list scrolled to entry " .. first)
    end
  end
  list:Initialize(#entries)
  list:Reset(#entries)
  log(string.format("%d entries through a pool of %d rows", #entries, pool))
end

local function setUpPager(screen)
  local pager = child(screen, "Pager"):GetComponent(UIScrollSnap)
  pager.onRelease = function(cell)
    if not state.paged then
      state.paged = true
      touched()
    end
  end
  pager:SetOnLerpComplete(function(index) log("banner " .. index .. " shows") end, 0)
  child(screen, "Next"):GetComponent(Engine.UI.Button):AddClickListener(function() pager:SnapToNext() end)
end

local function setUpCategories(screen)
  local groups = child(screen, "Categories"):GetComponent(UIScaleTabGroup)
  local tabs = groups:SetTabCount(#CATEGORIES)
  groups:ShowDirect()
  for i, category in ipairs(CATEGORIES) do
    local tab = tabs[i]
    local items = child(tab, "Items")
    local group = items:GetComponent(UIScaleTabGroup)
    if not group then
      -- A copied tab carries the layout, not the widgets: give it its own.
      group = items:AddComponent(UIScaleTabGroup)
      group.duration = 0.4
      group.baseObject = items.transform:Find("Row")
    end
    local rows = group:SetTabCount(#category.rows)
    for r, name in ipairs(category.rows) do textOf(rows[r], "Label").text = name end
    textOf(tab, "Header/Label").text = category.name
    local header = child(tab, "Header")
    local button = header:GetComponent(Engine.UI.Button) or header:AddComponent(Engine.UI.Button)
    button:AddClickListener(function()
      if state.openCategory == i then return end
      state.openCategory = i
      group:Show()
      QZParticleManager.Play(SPARK, child(screen, "SparkPoint").transform)
      if not state.tabOpened then
        state.tabOpened = true
        touched()
      end
      log("the category " .. category.name .. " opened")
    end)
  end
end

local function setUpRadar(screen)
  local radar = child(screen, "Radar"):GetComponent(UIPolygon)
  local distances = {}
  for i, value in ipairs(ATTRIBUTES) do distances[i] = value end
  distances[#ATTRIBUTES + 1] = ATTRIBUTES[1]
  radar.VerticesDistances = distances
  radar:SetVerticesDirty()
end

local function setUpFlipBook(screen, lock)
  local image = child(screen, "FlipBook"):GetComponent(UIRawImage)
  RM.Load("flipbook", lock, function(name, texture)
    image.texture = texture
    image:ShiftUV(1, 4, 0.15, -1)
  end)
end

-- Opens the bag from its template under the canvas "UI".
function BagScreen.Open(template, lock)
  local canvas = Engine.GameObject.Find("UI").transform
  local screen = template:Instantiate(canvas)
  fillList(screen)
  setUpPager(screen)
  setUpCategories(screen)
  setUpRadar(screen)
  setUpFlipBook(screen, lock)
  QZParticleManager.Play(SPARK, child(screen, "SparkPoint").transform)
  state.open = true
  state.openedAt = Engine.Time.realtimeSinceStartup
  touched()
  log("opened")
end

-- The button that opens the bag, on the right of the title screen.
local function addBagButton(onTap)
  local canvas = Engine.GameObject.Find("UI").transform
  local object = Engine.GameObject("BagButton", true)
  object.transform:SetParent(canvas, false)
  local rect = object.transform
  rect.anchorMin = { 1, 0.5 }
  rect.anchorMax = { 1, 0.5 }
  rect.anchoredPosition = { -110, 60 }
  rect.sizeDelta = { 160, 64 }
  object:AddComponent(Engine.UI.Image).color = { r = 0.36, g = 0.3, b = 0.5, a = 1 }
  object:AddComponent(Engine.UI.Button):AddClickListener(onTap)
  local label = Engine.GameObject("Label", true)
  label.transform:SetParent(rect, false)
  label.transform.anchorMin = { 0, 0 }
  label.transform.anchorMax = { 1, 1 }
  label.transform.sizeDelta = { 0, 0 }
  local text = label:AddComponent(Engine.UI.Text)
  text.text = "背包 Bag"
  text.fontSize = 28
  text.alignment = Engine.TextAnchor.MiddleCenter
  text.raycastTarget = false
end

function BagScreen.Step(lock)
  return {
    name = "bag",
    start = function()
      RM.Load("BagScreen", lock, function(name, template)
        state.template = template
        state.shownAt = Engine.Time.realtimeSinceStartup
        addBagButton(function()
          if not state.open then BagScreen.Open(state.template, lock) end
        end)
      end)
    end,
    done = function()
      if not state.template then return false end
      local now = Engine.Time.realtimeSinceStartup
      if not state.open then return now - state.shownAt > WAIT_SECONDS end
      if now - state.openedAt > OPEN_SECONDS then return true end
      return state.scrolled and state.paged and state.tabOpened and now - state.lastTouch > SETTLE_SECONDS
    end,
  }
end

BagScreen.state = state

return BagScreen
