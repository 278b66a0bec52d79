-- A set that does not keep its members alive.

WeakSet = class()

function WeakSet:construct()
  self.items = setmetatable({}, { __mode = "k" })
end

function WeakSet:Add(value)
  self.items[value] = true
end

function WeakSet:Remove(value)
  self.items[value] = nil
end

function WeakSet:Values()
  return pairs(self.items)
end
