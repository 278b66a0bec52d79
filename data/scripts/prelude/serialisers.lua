-- Saving and loading script values. The text form labels each value with
-- its type name and a colon and writes it as length ">" text. The binary
-- forms go through pickle.DataWriter: the full form labels values with type
-- names, the compact form with one-letter codes after a version byte 0
-- (read by pickle_load alone).

StringStream = class()

function StringStream:construct()
  self.result = ""
end

function StringStream:write(text)
  self.result = self.result .. text
end

StringInputStream = class()

function StringInputStream:construct(text)
  self.text = text
end

function StringInputStream:read(n)
  local piece = string.sub(self.text, 1, n)
  self.text = string.sub(self.text, n + 1)
  return piece
end

DataWriter = class()

function DataWriter:construct(writer)
  self.writer = writer
end

function DataWriter:start()
end

function DataWriter:writeLabel(label)
  self.writer:write(label .. ":")
end

function DataWriter:writeValue(value)
  local text = tostring(value)
  self.writer:write(#text .. ">" .. text)
end

DataReader = class()

function DataReader:construct(stream)
  self.stream = stream
end

function DataReader:getNext(separator)
  local text = ""
  while true do
    local c = self.stream:read(1)
    if c == separator then
      return text
    end
    if c == "" then
      error("the data ends before a '" .. separator .. "'", 2)
    end
    text = text .. c
  end
end

function DataReader:readLabel()
  return self:getNext(":")
end

function DataReader:readValue(label)
  local length = tonumber(self:getNext(">"))
  if length == nil or length < 0 then
    error("a value without a valid length", 2)
  end
  local text = self.stream:read(length)
  if label == "number" then
    return tonumber(text)
  end
  if label == "boolean" then
    return text == "true"
  end
  return text
end

BinaryDataWriter = class()

function BinaryDataWriter:construct(buffer)
  self.writer = pickle.DataWriter.new_local(buffer)
  self.writeBoolean = function(_, value) self.writer:writeBoolean(value) end
  self.writeNumber = function(_, value) self.writer:writeNumber(value) end
  self.writeNullTerminatedString = function(_, value) self.writer:writeNullTerminatedString(value) end
end

function BinaryDataWriter:getSizeWritten()
  return self.writer.current
end

function BinaryDataWriter:start()
end

function BinaryDataWriter:writeLabel(label)
  self:writeNullTerminatedString(label)
end

function BinaryDataWriter:writeValue(value)
  local t = type(value)
  if t == "boolean" then
    self:writeBoolean(value)
  elseif t == "string" then
    self:writeNullTerminatedString(value)
  else
    self:writeNumber(tonumber(value) or 0)
  end
end

type_assoc = { boolean = "b", number = "n", string = "s", table = "t", ["nil"] = "nil" }

CompactBinaryDataWriter = class(BinaryDataWriter)

function CompactBinaryDataWriter:start()
  self.writer:writeVersion()
end

function CompactBinaryDataWriter:writeLabel(label)
  self:writeNullTerminatedString(type_assoc[label] or "n")
end

BinaryDataReader = class()

function BinaryDataReader:construct(buffer)
  self.reader = pickle.DataReader.new_local(buffer)
end

function BinaryDataReader:readLabel()
  return self.reader:readNullTerminatedString()
end

function BinaryDataReader:readValue(label)
  if label == "boolean" then
    return self.reader:readBoolean()
  end
  if label == "string" then
    return self.reader:readNullTerminatedString()
  end
  return self.reader:readNumber()
end

Saver = class()

function Saver:construct(value)
  self.value = value
end

function Saver:dump(writer)
  writer:start()
  self:write(writer, self.value)
end

function Saver:write(writer, value)
  local t = type(value)
  writer:writeLabel(t)
  if t ~= "table" then
    writer:writeValue(value)
    return
  end
  local count = 0
  for _ in pairs(value) do
    count = count + 1
  end
  writer:writeValue(count)
  for k, v in pairs(value) do
    self:write(writer, k)
    self:write(writer, v)
  end
end

Loader = class()

function Loader:construct(reader)
  self.reader = reader
end

function Loader:load()
  local label = self.reader:readLabel()
  if label ~= "table" then
    return self.reader:readValue(label)
  end
  local count = self.reader:readValue("number")
  local result = {}
  for _ = 1, count do
    local key = self:load()
    result[key] = self:load()
  end
  return result
end
