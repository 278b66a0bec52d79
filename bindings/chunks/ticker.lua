-- Tickers: objects ticked every frame while started, all on one shared timer.
-- A ticker nothing else holds drops out at the next collection.
Ticker = class()

Ticker.Timer = class(ornp.HDL_TIMER)

function Ticker.Timer:construct()
  ornp.HDL_TIMER.construct(self, 999)
  self.tickers = setmetatable({}, { __mode = "k" })
end

function Ticker.Timer:OnTimer(elapsed)
  -- A ticker started or stopped by another one's tick must not upset the walk.
  local due = {}
  for ticker, working in pairs(self.tickers) do
    if working then
      due[#due + 1] = ticker
    end
  end
  for _, ticker in ipairs(due) do
    ticker:OnTimer(elapsed)
  end
end

function Ticker:construct()
  if Ticker.timer == nil then
    Ticker.timer = Ticker.Timer()
  end
end

function Ticker:Start()
  Ticker.timer.tickers[self] = true
end

function Ticker:Stop()
  Ticker.timer.tickers[self] = false
end

function Ticker:IsStarted()
  return Ticker.timer.tickers[self]
end
