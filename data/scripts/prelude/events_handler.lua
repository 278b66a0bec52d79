-- The base of script objects that receive system callbacks. For each
-- message name whose method the object has, a messenger calls that method
-- with the object first; the source finds it under
-- "_luawrap_" .. name .. "Messenger". The call handler reads the object from
-- a table with weak values, so a messenger never keeps its object alive.

EventsHandler = class()

local weakTables = Pool(function()
  return setmetatable({}, { __mode = "v" })
end)

local function newCaller()
  return function(...)
    if object ~= nil then
      return method(object, ...)
    end
  end
end

function EventsHandler:createWeak()
  return weakTables:getObject()
end

function EventsHandler:createMessenger(handler)
  if handler == nil then
    return nil
  end
  local messenger = lua.wrap.Messenger.new_local()
  if messenger == nil then
    return nil
  end
  local weak = self:createWeak()
  weak.object = self
  weak.method = handler
  -- An environment must be a table: it reads through the pooled proxy.
  local caller = setfenv(newCaller(), setmetatable({}, { __index = weak }))
  lua_wrap_setMessengerHandler(messenger, caller)
  self.messengers = self.messengers or {}
  table.insert(self.messengers, messenger)
  return messenger
end

function EventsHandler:construct(source, names)
  self.messengers = {}
  for _, name in ipairs(names) do
    source["_luawrap_" .. name .. "Messenger"] = self:createMessenger(self[name])
  end
end
