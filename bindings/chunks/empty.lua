if false then end
