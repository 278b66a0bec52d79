-- Script threads ticked with the frame, and waiting for a condition.
ThreadTicker = class(Ticker)

function ThreadTicker:construct(manager)
  Ticker.construct(self)
  self.manager = manager
end

function ThreadTicker:OnTimer()
  self.manager:update()
end

SimpleThread = class(threading.Thread)

function SimpleThread:construct(func)
  threading.Thread.construct(self)
  self.func = func
end

function SimpleThread:run()
  return self.func()
end

WaitTicker = class(Ticker)

function WaitTicker:construct()
  Ticker.construct(self)
  self.conditions = {}
end

function WaitTicker:OnTimer()
  local waiting = {}
  for _, entry in ipairs(self.conditions) do
    if entry[1]() then
      entry[2]:clear()
    else
      waiting[#waiting + 1] = entry
    end
  end
  self.conditions = waiting
end

function Wait(condition)
  local event = threading.Event()
  event:set()
  table.insert(wait_ticker.conditions, { condition, event })
  event:wait()
end

function initThreadManager()
  thread_manager = threading.Manager(function(message)
    print(message)
  end)
  thread_ticker = ThreadTicker(thread_manager)
  wait_ticker = WaitTicker()
  thread_ticker:Start()
  wait_ticker:Start()
end

function startThread(func)
  thread_manager:start(SimpleThread(func))
end
