-- The sample game. Once the client has started it, it brings its data files
-- and picture packs up to date (a size check first, then the update itself),
-- shows its character (the JMA pack of the list Jma.dat, drawn by a
-- JmpDrawer in the middle of the screen with tinted clothes), then its
-- resource package and asset bundles, shows what arrived (texts, a picture
-- from each of its picture packs, sprites of its atlas), buys points in the
-- store (Logic/Purchase), and quits.
-- The work is a list of steps: each one starts its job once and is then asked
-- every frame, from Game.Update, whether the job is done.
Game = {}

local cjson = require "cjson"
local RM = QZResourceManager

local DATA_LISTS = { "DataList.dat" }
local PICTURE_LISTS = { "PictureList.dat", "Jma.dat" }
local PICTURES = { "Pictures/hero.png", "Pictures/tree.png" }
local LOCK = "sample"

-- The character: body 1001 and clothes 2001 of JMA_00101.jmxa, walking
-- towards the viewer (animation 4), standing (12); the clothes block is
-- tinted by the second tint value, whose first three digits raise red.
local HERO = { body = 1001, clothes = 2001, tints = { 444444444, 744444444, 444444444, 444444444, 444444444 },
  actions = { 4, 12 } }

local function log(text)
  print("[Game] " .. text)
end

local function exists(name)
  local file = io.open(RM.GetResourceLocalPath(name), "rb")
  if file then file:close() end
  return file ~= nil
end

-- What a step found out, for the steps after it.
local found = { texts = {}, picture = nil, sizeBefore = 0 }

local function startSizeCount()
  found.sizeBefore = RM.currentDownloadSize
end

local function countedSize()
  return RM.currentDownloadSize - found.sizeBefore
end

local function readAll(reader)
  return reader:ReadBytes(reader.length)
end

local steps = {
  {
    name = "data size check",
    start = function()
      startSizeCount()
      RM.UpdateDataPacked(true, DATA_LISTS)
    end,
    done = function() return RM.dataDownloadDone end,
    finish = function()
      log(string.format("data: %d of %d listed files up to date, %d bytes to fetch",
        RM.dataPackedCount, RM.dataPackedDownloadCount, countedSize()))
    end,
  },
  {
    name = "picture size check",
    start = function()
      startSizeCount()
      RM.UpdateImagePack(true, PICTURE_LISTS)
    end,
    done = function() return RM.checkImageDone and RM.imageDownloadDone end,
    finish = function()
      log(string.format("pictures: %d compressed bytes to fetch", countedSize()))
    end,
  },
  {
    name = "data update",
    start = function() RM.UpdateDataPacked(false, DATA_LISTS) end,
    done = function() return RM.dataDownloadDone end,
    finish = function()
      log(string.format("data: %d of %d files in place", RM.dataPackedCount, RM.dataPackedDownloadCount))
    end,
  },
  {
    name = "picture update",
    start = function() RM.UpdateImagePack(false, PICTURE_LISTS) end,
    done = function() return RM.checkImageDone and RM.imageDownloadDone end,
    finish = function()
      local present = 0
      for _, picture in ipairs(PICTURES) do
        if exists(picture) then present = present + 1 end
      end
      log(string.format("pictures: %d of %d in place", present, #PICTURES))
    end,
  },
  {
    name = "character",
    start = function()
      RolePicManager.Init()
      found.drawer = JmpDrawer.Create(Engine.GameObject.Find("UI").transform, "UIRole", 3)
      found.drawer.luaListener = function() found.characterReady = true end
      local t = HERO.tints
      found.drawer:GenerateAndDraw(HERO.body, 0, 0, 0, 0, HERO.clothes, 0, 0, 0, t[1], t[2], t[3], t[4], t[5], HERO.actions)
    end,
    done = function() return found.characterReady end,
    finish = function()
      log(string.format("character: %d frames walking, %d standing, %s", found.drawer:GetFrameCount(4),
        found.drawer:GetFrameCount(12), found.drawer.active and "on screen" or "not shown"))
    end,
  },
  {
    name = "package size check",
    start = function()
      startSizeCount()
      RM.CheckPackageSzie()
    end,
    done = function() return RM.checkPackageDone end,
    finish = function() log(string.format("packages: %d bytes to fetch", countedSize())) end,
  },
  {
    name = "asset bundle size check",
    start = function()
      startSizeCount()
      RM.CheckResourceSzie()
    end,
    done = function() return RM.checkPackageDone end,
    finish = function() log(string.format("asset bundles: %d bytes to fetch", countedSize())) end,
  },
  {
    name = "package and asset bundle update",
    start = function() RM.LoadAllAssets() end,
    done = function() return RM.loaded end,
    finish = function() log("packages and asset bundles are up to date") end,
  },
  {
    name = "asset loading",
    start = function()
      for _, name in ipairs({ "welcome", "title" }) do
        RM.LoadData(name, LOCK, function(reader) found.texts[name] = readAll(reader) end)
      end
      RM.Load("logo", LOCK, function(assetName, asset)
        found.picture = asset.name
        found.logo = asset
      end)
    end,
    done = function() return found.texts.welcome and found.texts.title and found.picture end,
    finish = function()
      log("from the base package: " .. found.texts.welcome:gsub("%s+$", ""))
      log("from the bundle ui_main: " .. found.texts.title:gsub("%s+$", ""))
      log("from the bundle ui_common: the texture " .. found.picture)
      RM.Unload(LOCK)
    end,
  },
  {
    name = "picture packs",
    start = function()
      TextureManager.Init()
      found.background = TextureManager.GetJpg(ETextureUseType.UI, "title_bg")
      TextureManager.GetPngSingleTexture("coin", function(texture) found.coin = texture end)
    end,
    done = function() return true end,
    finish = function()
      local function describe(texture)
        if not texture then return "missing" end
        return string.format("%dx%d, format %d, %d bytes", texture.width, texture.height, texture.format,
          #texture:GetRawTextureData())
      end
      log("from the picture pack sample_bg: title_bg " .. describe(found.background))
      log("from the picture pack sample_icons: coin " .. describe(found.coin))
    end,
  },
  {
    name = "atlas",
    start = function() QZAtlasManager.Initialize() end,
    done = function() return QZAtlasManager.initialized end,
    finish = function()
      for _, name in ipairs({ "star", "button" }) do
        local sprite = QZAtlasManager.Get("Common", name)
        if sprite then
          local r, b = sprite.rect, sprite.border
          log(string.format("from the atlas Common: %s at %d,%d size %dx%d, border %d", name, r[1], r[2], r[3], r[4], b[1]))
        else
          log("from the atlas Common: " .. name .. " missing")
        end
      end
    end,
  },
  {
    name = "reading the data",
    start = function()
      local items = cjson.decode(RM.ReadText("Data/items.json")).items
      local names = {}
      for _, item in ipairs(items) do names[#names + 1] = item.name .. " (" .. item.price .. " gold)" end
      log(RM.ReadText("Data/greeting.txt"):gsub("%s+$", "") .. " For sale: " .. table.concat(names, ", "))
      Network.Login("traveller")
    end,
    done = function() return Network.loginReady end,
  },
  require("Logic/TitleScreen").Step(found),
  require("Logic/ChatLine").Step(LOCK),
  require("Logic/BagScreen").Step(LOCK),
  require("Logic/Purchase").step,
  require("Logic/TitlePanel").step, require("Logic/ShopPanel").step,
}

local current = 1
local startedCurrent = false

function Game.Start()
  log("started with resource version " .. RM.resourceVersion)
end

function Game.Update()
  local step = steps[current]
  if not step then return end
  if not startedCurrent then
    log(step.name .. " ...")
    step.start()
    startedCurrent = true
  end
  if not step.done() then return end
  if step.finish then step.finish() end
  current = current + 1
  startedCurrent = false
  if not steps[current] then
    log("all done, quitting")
    Engine.Application.Quit()
  end
end

function Game.OnApplicationQuit()
  log("goodbye")
end
