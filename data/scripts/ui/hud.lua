-- The race's heads-up display: the "Hud" widget's text fields, filled
-- through the language table. A level without the widget still runs; the
-- texts then only go to the log, which is what headless runs read.
local Hud = class()

function Hud:construct(protoName)
  self.texts = {}
  local factory = widget.gui.WidgetFactory.instance()
  self.root = factory and factory:Create(protoName or "Hud")
end

-- Sets the field's text from the language key and its parameters; the same
-- text twice is set once.
function Hud:show(field, key, ...)
  local text = key .. "|" .. table.concat({ ... }, "|")
  if self.texts[field] == text then
    return
  end
  self.texts[field] = text
  print("hud " .. field .. ": " .. text)
  local target = self.root and self.root:getChildByName(field)
  if target ~= nil then
    target:setVisible(true)
    -- Bound functions read their arguments from the top of the stack: all
    -- ten parameters go, nil where the text has fewer.
    local p = { ... }
    widget.gui.setTextWithParams(target, key, p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10])
  end
end

function Hud:hide(field)
  if self.texts[field] == nil then
    return
  end
  self.texts[field] = nil
  local target = self.root and self.root:getChildByName(field)
  if target ~= nil then
    target:setVisible(false)
  end
end

function Hud:close()
  if self.root ~= nil then
    self.root:setVisible(false)
  end
end

return Hud
