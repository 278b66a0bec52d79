class "Car"
function Car:__init(n) self.n = n end
local c = Car(3)
while true do c.n = c.n + 1 end
