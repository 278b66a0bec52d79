-- Objects handed out behind proxies: when a proxy is collected its object
-- goes back to the free list for the next getObject.

Pool = class()

function Pool:construct(fabricator)
  self.fabricator = fabricator
  self.free = {}
end

function Pool:getObject()
  local free = self.free
  local object = table.remove(free) or self.fabricator()
  local proxy = newproxy(true)
  local metatable = getmetatable(proxy)
  metatable.__index = object
  metatable.__newindex = object
  metatable.__gc = function()
    table.insert(free, object)
  end
  return proxy
end
