/*
 * Hands out, as one constant text, a Lua script that Pandoc runs over a document's images. Its two
 * filters run in order over the whole document: the first only gathers paths into a shared table,
 * so by the time the second asks for a verdict the table is complete and a single lookup of types
 * covers it. That lookup goes in batches of 500, so 1201 paths take three runs of find. Verdicts
 * are kept per path, so an image used twice is read once but reported each time. Both filters must
 * resolve addresses through the same function, or the second would ask for paths never gathered.
 */
#include "native/export/image_filter.hpp"

namespace veltrin {

namespace {

// Two passes: the first collects the files the images name, the second asks for all their
// types at once (links followed, nothing opened, so a FIFO or a device is never read) and
// then reads the first bytes of each regular file.
constexpr std::string_view kSource = R"LUA(
local folder = os.getenv('VELTRIN_DOCUMENT_FOLDER') or ''
local max_size = 64 * 1024 * 1024
local sniff_length = 4096
local batch = 500

local function starts(text, prefix)
  return text:sub(1, #prefix) == prefix
end

local function report(kind, address)
  io.stderr:write('[veltrin] ', kind, ': ', (address:gsub('[\r\n]', ' ')), '\n')
end

local function is_svg(text)
  if starts(text, '\239\187\191') then text = text:sub(4) end
  while true do
    text = text:gsub('^[ \t\r\n]+', '')
    local finish
    if starts(text, '<?') then
      finish = '?>'
    elseif starts(text, '<!--') then
      finish = '-->'
    elseif starts(text, '<!DOCTYPE') or starts(text, '<!doctype') then
      finish = '>'
    else
      break
    end
    local _, last = text:find(finish, 1, true)
    if not last then return false end
    text = text:sub(last + 1)
  end
  return #text >= 5 and starts(text, '<svg') and text:sub(5, 5):match('[ \t\r\n>/]') ~= nil
end

local function is_avif(head)
  if #head < 16 or head:sub(5, 8) ~= 'ftyp' then return false end
  local b1, b2, b3, b4 = head:byte(1, 4)
  local box = ((b1 * 256 + b2) * 256 + b3) * 256 + b4
  local brands = head:sub(1, math.min(box, #head))
  for at = 8, #brands - 4, 4 do
    if at ~= 12 then
      local brand = brands:sub(at + 1, at + 4)
      if brand == 'avif' or brand == 'avis' then return true end
    end
  end
  return false
end

local function is_image(head)
  return starts(head, '\137PNG\r\n\26\n') or starts(head, '\255\216\255')
    or starts(head, 'GIF87a') or starts(head, 'GIF89a')
    or (#head >= 12 and starts(head, 'RIFF') and head:sub(9, 12) == 'WEBP')
    or is_avif(head) or is_svg(head)
end

-- The file an image address names, as the editor's view reads it: a relative address against
-- the document's folder (none for an untitled document), an absolute path or a file: address
-- as it is, query and fragment dropped, percent escapes decoded. Nil for any other address.
local function named_path(address)
  local scheme = address:match('^([%a][%w+.-]*):')
  local path
  if scheme then
    if scheme:lower() ~= 'file' then return nil end
    path = address:sub(#scheme + 2)
    if starts(path, '//') then
      local host, rest = path:match('^//([^/]*)(/.*)$')
      if not rest or (host ~= '' and host:lower() ~= 'localhost') then return nil end
      path = rest
    end
  elseif starts(address, '//') then
    return nil
  elseif starts(address, '/') then
    path = address
  elseif folder ~= '' then
    path = folder .. '/' .. address
  else
    return nil
  end
  path = path:gsub('[?#].*$', ''):gsub('%%(%x%x)', function(hex)
    return string.char(tonumber(hex, 16))
  end)
  if not starts(path, '/') or path:find('\0', 1, true) then return nil end
  return path
end

local named = {}  -- path -> true, every file the document names
local kinds       -- path -> the type letter find gives (f: regular file); nil: not there
local verdicts = {}

-- The types of all named files at once, links followed, without opening any of them: a FIFO
-- or a device is never opened.
local function find_kinds()
  kinds = {}
  local paths = {}
  for path in pairs(named) do paths[#paths + 1] = path end
  for first = 1, #paths, batch do
    local args = {'-c', 'find -L "$@" -maxdepth 0 -printf "%Y %p\\0" 2>/dev/null; exit 0', 'sh'}
    for i = first, math.min(first + batch - 1, #paths) do args[#args + 1] = paths[i] end
    local listed = pandoc.pipe('/bin/sh', args, '')
    for kind, path in listed:gmatch('(%a) ([^%z]*)%z') do kinds[path] = kind end
  end
end

-- 'image', 'other' or 'missing'.
local function verdict(path)
  if verdicts[path] then return verdicts[path] end
  if not kinds then find_kinds() end
  local result = 'missing'
  if kinds[path] == 'f' then
    result = 'other'
    local file = io.open(path, 'rb')
    if file then
      local head = file:read(sniff_length) or ''
      local size = file:seek('end')
      file:close()
      if size and size <= max_size and is_image(head) then result = 'image' end
    end
  elseif kinds[path] then
    result = 'other'
  end
  verdicts[path] = result
  return result
end

local function escaped(path)
  return (path:gsub('[%%?#]', function(c) return string.format('%%%02X', c:byte()) end))
end

return {
  {
    Image = function(image)
      local path = named_path(image.src)
      if path then named[path] = true end
    end,
  },
  {
    Image = function(image)
      local address = image.src
      if starts(address, 'data:') then return nil end
      local path = named_path(address)
      local found = path and verdict(path) or 'other'
      if found == 'image' then
        image.src = escaped(path)
        return image
      end
      report(found == 'missing' and 'not found' or 'left out', address)
      return image.caption
    end,
  },
}
)LUA";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and callers need not
// copy it. Escapes such as \0 stand in the raw literal as separate characters for Lua to
// interpret, so no real NUL cuts the view short. Traced through the script with the folder
// /home/u, the address pics/50%25.png?v=2 loses its query, decodes to /home/u/pics/50%.png, is
// checked under that name, and goes back as /home/u/pics/50%25.png, since Pandoc reads the source
// as an address again. With an empty folder the same address resolves to nothing and is reported
// as left out.
std::string_view image_filter_source() { return kSource; }

}  // namespace veltrin
