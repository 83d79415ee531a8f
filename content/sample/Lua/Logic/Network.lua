-- The sample game's network side. The sample has no game server, so it only
-- prepares its login message: a task waits a moment as a real login would
-- wait for the connection, then writes the message into a data buffer and
-- reads it back as the server would.
Network = { loginReady = false }

local LOGIN_MESSAGE = 1001

local function log(text)
  print("[Network] " .. text)
end

function Network.Start()
  log("started")
end

function Network.Login(player)
  coroutine.start(function()
    log("connecting as " .. player .. " ...")
    coroutine.wait(0.2)
    local version = tonumber(QZResourceManager.resourceVersion) or 0
    local writer = ClientHost.DataBuffer()
    writer:WriteUInt16(LOGIN_MESSAGE)
    writer:WriteInt32(#player)
    writer:WriteString(player)
    writer:WriteInt32(version)
    local bytes = writer:ToBytes()
    writer:Close()
    -- Read back as the server would.
    local reader = ClientHost.DataBuffer(bytes)
    local message = reader:ReadUInt16()
    local name = reader:ReadString(reader:ReadInt32())
    local resources = reader:ReadInt32()
    reader:Close()
    log(string.format("login message %d for %s (resources %d): %d bytes, ready to send",
      message, name, resources, #bytes))
    Network.loginReady = true
  end)
end

function Network.OnSocket(key, buffer)
  log("message " .. tostring(key))
end
