-- Cooperative threads on coroutines, run by a manager each update.

threading = {}

threading.Thread = class()

function threading.Thread:construct()
  self.coroutine = coroutine.create(function()
    return self:run()
  end)
end

function threading.Thread:isDead()
  return coroutine.status(self.coroutine) == "dead"
end

function threading.Thread:resume(...)
  return coroutine.resume(self.coroutine, ...)
end

function threading.Thread:yield(...)
  return coroutine.yield(...)
end

threading.Event = class()

function threading.Event:construct()
  self.isSet = false
end

function threading.Event:clear()
  self.isSet = false
end

function threading.Event:set()
  self.isSet = true
end

function threading.Event:wait()
  while self.isSet do
    coroutine.yield()
  end
end

threading.Manager = class()

function threading.Manager:construct(errorHandler)
  self.errorHandler = errorHandler
  self.threads = {}
end

function threading.Manager:start(thread)
  table.insert(self.threads, thread)
end

function threading.Manager:update()
  -- Threads started during the update wait for the next one.
  local running = self.threads
  self.threads = {}
  local alive = {}
  for _, thread in ipairs(running) do
    local ok, message = thread:resume()
    if not ok and self.errorHandler then
      self.errorHandler(message)
    end
    if not thread:isDead() then
      table.insert(alive, thread)
    end
  end
  for _, thread in ipairs(self.threads) do
    table.insert(alive, thread)
  end
  self.threads = alive
end
