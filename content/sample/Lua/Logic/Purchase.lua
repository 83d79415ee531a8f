-- The sample's shop step: initialises billing, buys product 1 (points_100),
-- waits for the store's answer, confirms (consumes) the purchase and reports
-- the charge to analytics. With no product on sale (no --store given to the
-- client) the purchase fails and the step says so.
local H = ClientHost.LuaHelper

local Purchase = { done = false }

local PRODUCTS = { "points_100", "points_500" }

local function log(text)
  print("[Game] " .. text)
end

local function succeeded(orderId, productId)
  log("bought " .. productId .. " (order " .. orderId .. ")")
  TalkingDataSDK.OnChargeRequest(orderId, productId, 150, "TWD", 100, "GooglePlay")
  H.FinishBuy(productId)
  TalkingDataSDK.OnChargeSuccess(orderId)
  Purchase.done = true
end

local function failed(err, code)
  log("purchase failed: " .. tostring(err) .. " (" .. tostring(code) .. ")")
  Purchase.done = true
end

Purchase.step = {
  name = "purchase",
  start = function()
    TalkingDataSDK.SetAccount("traveller")
    H.InitIAP(succeeded, failed, function() end, PRODUCTS, "SAMPLE-PUBLIC-KEY")
    H.BuyPoint(1)
  end,
  done = function() return Purchase.done end,
}

return Purchase
