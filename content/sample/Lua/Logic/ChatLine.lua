-- The sample's chat line: a rich-text line with an item link and an
-- emoticon from the atlas, a letter-spaced greeting, and a label with an
-- eight-way outline that names the item when its link is tapped. The line is
-- a template of the bundle ui_main, instantiated under the canvas.
local cjson = require "cjson"
local RM = QZResourceManager

local ChatLine = { shown = false, tapped = false }

-- How long the line waits for the player to tap its link.
local WAIT_SECONDS = 3

-- Links call this with their value ("item:1"); the game decides what it means.
TextParse = TextParse or {}
function TextParse.OnClickUrl(value)
  local id = tonumber(value:match("^item:(%d+)$") or "")
  local items = cjson.decode(RM.ReadText("Data/items.json")).items
  local item = id and items[id]
  if item and ChatLine.label then
    ChatLine.label.text = item.name .. " — " .. item.price .. " gold"
    ChatLine.tapped = true
    print("[Game] chat: the link shows " .. item.name)
  end
end

function ChatLine.Step(lock)
  return {
    name = "chat line",
    start = function()
      RM.Load("ChatLine", lock, function(name, template)
        local line = template:Instantiate(Engine.GameObject.Find("UI").transform)
        ChatLine.label = line.transform:Find("ItemName").gameObject:GetComponent(Engine.UI.Text)
        ChatLine.shown = true
        ChatLine.shownAt = Engine.Time.realtimeSinceStartup
      end)
    end,
    done = function()
      return ChatLine.shown and
        (ChatLine.tapped or Engine.Time.realtimeSinceStartup - ChatLine.shownAt > WAIT_SECONDS)
    end,
  }
end

return ChatLine
