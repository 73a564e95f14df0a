-- Wireshark dissector for the Direct scale protocol over UDP.
--
--   wireshark -X lua_script:tools/wireshark/vand.lua capture.pcap
--   tshark -X lua_script:tools/wireshark/vand.lua -V -r capture.pcap
--
-- A frame is "||", the byte-stuffed body (0x7E n stands for 0x7C + n) and
-- "}"; the body ends in a checksum that makes the sum of its bytes a
-- multiple of 256. Datagrams to the scale port are requests, those from it
-- replies; a datagram may hold several frames. On any other port a datagram
-- that is one frame with a good checksum is taken too. The password digits of an
-- 'O' frame are shown as "******" unless the show_secrets preference is set.

local vand = Proto("vand", "Direct scale protocol")

local directions = { [0] = "request", [1] = "reply" }
local commands = {
    [0x50] = "record read (P)", [0x51] = "record write (Q)", [0x4A] = "special command (J)",
    [0x4F] = "password (O)", [0x6A] = "confirmation without answer (j)",
    [0x70] = "record read reply (p)", [0x71] = "record write reply (q)",
    [0x6F] = "password reply (o)", [0x15] = "refusal (NAK)",
}

local f = {
    direction = ProtoField.uint8("vand.direction", "Direction", base.DEC, directions),
    address = ProtoField.uint8("vand.address", "Address", base.HEX),
    mode = ProtoField.string("vand.mode", "Mode"),
    scale = ProtoField.uint8("vand.scale", "Scale", base.DEC),
    destination = ProtoField.uint8("vand.destination", "Destination", base.DEC),
    origin = ProtoField.uint8("vand.origin", "Origin", base.DEC),
    command = ProtoField.uint8("vand.command", "Command", base.HEX, commands),
    file = ProtoField.uint8("vand.file", "File", base.DEC),
    record = ProtoField.uint16("vand.record", "Record", base.DEC),
    selector = ProtoField.uint8("vand.selector", "Selector", base.DEC),
    special = ProtoField.bytes("vand.special", "Special bytes"),
    value = ProtoField.uint8("vand.value", "Value", base.DEC),
    password = ProtoField.string("vand.password", "Password"),
    payload = ProtoField.bytes("vand.payload", "Payload"),
    payload_length = ProtoField.uint16("vand.payload_length", "Payload length", base.DEC),
    checksum = ProtoField.uint8("vand.checksum", "Checksum", base.HEX),
    checksum_status = ProtoField.string("vand.checksum.status", "Checksum status"),
    escaped = ProtoField.uint16("vand.escaped", "Escaped bytes", base.DEC),
    truncated = ProtoField.bool("vand.truncated", "Frame without its end"),
}
vand.fields = f

vand.prefs.port = Pref.uint("UDP port", 4001, "The scale's UDP port")
vand.prefs.show_secrets = Pref.bool("Show password", false, "Show the password digits of 'O' frames")

-- The body of the frame that starts at offset: its bytes with the escapes
-- removed, the offset after the frame, the number of escapes and whether
-- the closing brace came.
local function unstuff(tvb, offset)
    local body, escaped = {}, 0
    local i, n = offset + 2, tvb:len()
    while i < n do
        local b = tvb(i, 1):uint()
        if b == 0x7D then return body, i + 1, escaped, true end
        if b == 0x7E and i + 1 < n then
            body[#body + 1] = 0x7C + bit32.band(tvb(i + 1, 1):uint(), 3)
            escaped = escaped + 1
            i = i + 2
        else
            body[#body + 1] = b
            i = i + 1
        end
    end
    return body, n, escaped, false
end

-- The bytes from..to of the body as a string, as byte fields take them.
local function bytes_of(body, from, to)
    local chars = {}
    for i = from, to do chars[#chars + 1] = string.char(body[i]) end
    return table.concat(chars)
end

local function is_reply_by_content(body)
    local code = body[3]
    if code == nil then return false end
    if code == 0x15 then return true end
    if code == 0x6A then return #body > 5 end   -- a confirmation request is 5 bytes
    return code >= 0x61 and code <= 0x7A
end

local function dissect_frame(tvb, pinfo, tree, offset, reply_side)
    local body, after, escaped, closed = unstuff(tvb, offset)
    local range = tvb(offset, after - offset)
    local t = tree:add(vand, range)
    local reply = reply_side
    if reply == nil then reply = is_reply_by_content(body) end
    t:add(f.direction, range, reply and 1 or 0)
    t:add(f.escaped, range, escaped)
    if not closed then t:add(f.truncated, range, true) end
    if #body < 4 then
        t:add_expert_info(PI_MALFORMED, PI_ERROR, "frame too short")
        return after
    end
    local last = #body
    local sum = 0
    for i = 1, last do sum = sum + body[i] end
    local code = body[3]
    local summary
    if reply then
        t:add(f.destination, range, body[1])
        t:add(f.origin, range, body[2])
        summary = string.format("reply %s from %d", commands[code] or string.format("0x%02x", code), body[2])
    else
        local address = body[1]
        t:add(f.address, range, address)
        t:add(f.mode, range, address >= 0x80 and "S" or "T")
        t:add(f.scale, range, address % 0x80)
        summary = string.format("%s to %s %d", commands[code] or string.format("0x%02x", code),
                                address >= 0x80 and "S" or "T", address % 0x80)
    end
    t:add(f.command, range, code)
    local data_from = 4
    if code == 0x50 or code == 0x51 or code == 0x70 or code == 0x71 or code == 0x15 then
        if last >= 8 then
            if code ~= 0x15 then t:add(f.file, range, body[4]) end
            local record = body[5] + body[6] * 256
            t:add(f.record, range, record)
            t:add(f.selector, range, body[7])
            if code ~= 0x15 then
                summary = summary .. string.format(", file %d record %d", body[4], record)
            end
            data_from = 8
        end
    elseif code == 0x4A or (code == 0x6A and reply) then
        if last >= 8 then
            t:add(f.special, range, bytes_of(body, 4, 6))
            t:add(f.value, range, body[7])
            summary = summary .. string.format(", value %d", body[7])
            data_from = 8
        end
    elseif code == 0x4F or code == 0x6F then
        if last >= 7 then
            local digits = "******"
            if vand.prefs.show_secrets then
                digits = string.format("%02x%02x%02x", body[4], body[5], body[6])
            end
            t:add(f.password, range, digits)
            data_from = 7
        end
    elseif code == 0x6A then
        t:add(f.value, range, body[4])
        data_from = 5
    end
    if last - 1 >= data_from then
        t:add(f.payload, range, bytes_of(body, data_from, last - 1))
        t:add(f.payload_length, range, last - data_from)
    end
    t:add(f.checksum, range, body[last])
    local good = sum % 256 == 0
    t:add(f.checksum_status, range, good and "good" or "bad")
    if not good then
        t:add_expert_info(PI_CHECKSUM, PI_WARN, "bad checksum")
        summary = summary .. " [bad checksum]"
    end
    t:append_text(": " .. summary)
    return after, summary
end

function vand.dissector(tvb, pinfo, tree)
    local n = tvb:len()
    if n < 2 or tvb(0, 2):uint() ~= 0x7C7C then return 0 end
    pinfo.cols.protocol = "VAND"
    local reply_side = nil
    if pinfo.dst_port == vand.prefs.port then reply_side = false
    elseif pinfo.src_port == vand.prefs.port then reply_side = true end
    local offset, summaries = 0, {}
    while offset + 1 < n and tvb(offset, 2):uint() == 0x7C7C do
        local after, summary = dissect_frame(tvb, pinfo, tree, offset, reply_side)
        summaries[#summaries + 1] = summary
        offset = after
    end
    pinfo.cols.info = table.concat(summaries, "; ")
    return offset
end

-- On other ports: a datagram that is one whole frame, "||" to "}", whose
-- checksum holds. Request and reply are then told apart by the command byte.
local function heuristic(tvb, pinfo, tree)
    local n = tvb:len()
    if n < 7 or tvb(0, 2):uint() ~= 0x7C7C or tvb(n - 1, 1):uint() ~= 0x7D then return false end
    local body, after, _, closed = unstuff(tvb, 0)
    if not closed or after ~= n or #body < 5 then return false end
    local sum = 0
    for i = 1, #body do sum = sum + body[i] end
    if sum % 256 ~= 0 then return false end
    vand.dissector(tvb, pinfo, tree)
    return true
end
vand:register_heuristic("udp", heuristic)

local registered = 0
function vand.init()
    local udp = DissectorTable.get("udp.port")
    if registered ~= 0 then udp:remove(registered, vand) end
    registered = vand.prefs.port
    udp:add(registered, vand)
end
