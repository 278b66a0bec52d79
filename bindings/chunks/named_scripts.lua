-- Scripts loaded by name into environments of their own, and the start-up.
function createScriptEnv()
  return setmetatable({}, { __index = _G })
end

function loadNamedScript(id, text, fname)
  local chunk, message = loadstring(text, fname)
  if not chunk then
    fatalError(message)
    return
  end
  local env = createScriptEnv()
  setfenv(chunk, env)
  __namedScripts = __namedScripts or {}
  __namedScripts[id] = env
  chunk()
end

function unloadNamedScript(id)
  if __namedScripts then
    __namedScripts[id] = nil
  end
end

function main()
  function velLog(lvl, msg)
    sublogMessage(lvl, "", msg)
  end

  function sublogMessage(lvl, library, msg)
    local source, line = "", -1
    local info = debug and debug.getinfo(3, "Sl")
    if info then
      source, line = info.source, info.currentline
    end
    local name = library and ("lua." .. library) or "lua"
    velLogFileLine(source, line, lvl, name, msg)
  end

  function logMessage(lvl, msg)
    sublogMessage(lvl, nil, msg)
  end

  function tostringall(...)
    local parts = {}
    for i = 1, select("#", ...) do
      parts[i] = tostring((select(i, ...)))
    end
    return table.concat(parts, " ")
  end

  print = function(...)
    sublogMessage(vel.MSG_REPORT, nil, tostringall(...))
  end

  local levels = {
    printFatal = vel.MSG_FATAL,
    printCritical = vel.MSG_CRITICAL,
    printError = vel.MSG_ERROR,
    printWarning = vel.MSG_WARNING,
    printReport = vel.MSG_REPORT,
    printInfo = vel.MSG_INFO,
    printDebug = vel.MSG_DEBUG,
  }
  for name, level in pairs(levels) do
    _G[name] = function(library, ...)
      sublogMessage(level, library, tostringall(...))
    end
  end

  function fatalError(text)
    error(text, 2)
  end

  local MemoryTracer = class()

  function MemoryTracer:construct()
    self.stack = {}
  end

  function MemoryTracer:Push(name)
    table.insert(self.stack, name)
  end

  function MemoryTracer:Pop()
    table.remove(self.stack)
  end

  function MemoryTracer:Report()
    local before = gcinfo()
    collectgarbage("collect")
    self:Log("mem usage:", before, ";", "after collectgarbage", gcinfo())
  end

  function MemoryTracer:Log(...)
    print(string.rep("----", #self.stack - 1) .. tostringall(...))
  end

  memory_tracer = MemoryTracer()

  local GCTicker = class(Ticker)

  function GCTicker:construct()
    Ticker.construct(self)
    self.frame = 1
  end

  function GCTicker:OnTimer()
    self.frame = self.frame + 1
    if self.frame > 1 then
      collectgarbage("step", 10)
      self.frame = 1
    end
  end

  gcticker = GCTicker()
  gcticker:Start()

  print("SystemLib main.lua executed!")
  print("memory usage:", gcinfo())
  collectgarbage("collect")
  print("memory usage after collectgarbage:", gcinfo())
end
