-- The base of the flow's script objects: a game event handler on the hub
-- that is also ticked every frame while it listens.
local Listener = class(orn.GameEventHandler)

-- Call once the derived class's methods are all defined: the bridge reads
-- them by name when it is built.
function Listener:listen()
  orn.GameEventHandler.construct(self)
  local hub = orn.GameEventManager.instance()
  if hub ~= nil then
    hub:addHandler(self.this)
  end
  self.ticker = Ticker()
  self.ticker.OnTimer = function(_, elapsed)
    self:tick(elapsed)
  end
  self.ticker:Start()
end

function Listener:stop()
  if self.ticker ~= nil then
    self.ticker:Stop()
  end
  local hub = orn.GameEventManager.instance()
  if hub ~= nil and self.this ~= nil then
    hub:removeHandler(self.this)
  end
end

function Listener:tick()
end

return Listener
