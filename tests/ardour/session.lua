-- Drives Ardour headless (ardour7-lua, the "None (Dummy)" backend) for check-ardour-plays.sh.
--
--   create DIR NAME lv2  URI  PRESET_LABEL
--   create DIR NAME vst3 NAME STATE_FILE
--       A new session with a MIDI track holding the plug-in and, right after it, the
--       "TVQ Capture" script. The LV2 loads the preset; the VST3 gets the state file put into
--       the saved session as its component state, as Ardour itself stores it. Saved and closed.
--   play DIR NAME SETTLE_SECONDS ROLL_SAMPLES CAPTURE_FILE
--       Loads the saved session, waits with the transport stopped at the session start until
--       the plug-in's first messages are over (at most SETTLE_SECONDS), rolls ROLL_SAMPLES and
--       stops there (a bounded roll), and writes what the capture script heard: one line per
--       message, "<sample> <rolling 0/1> <hex bytes>".

local rate = 48000
local block = 512

local function fail (message)
	error (message, 0)
end

-- Runs work (which opens the session) and closes the session after it, failed or not. Lua
-- must let go of tracks and processors first: one collected after the session is gone takes
-- Ardour down on the way out.
local function with_session (work, ...)
	if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then
		print ("FAIL: Ardour has no \"None (Dummy)\" audio backend")
		os.exit (1)
	end
	AudioEngine:set_sample_rate (rate)
	AudioEngine:set_buffer_size (block)
	local ok, err = pcall (work, ...)
	collectgarbage ()
	collectgarbage ()
	close_session ()
	if not ok then
		print ("FAIL: " .. tostring (err))
		os.exit (1)
	end
end

local function check_engine (s)
	if s:nominal_sample_rate () ~= rate or s:get_block_size () ~= block then
		fail (string.format ("the session runs at %d Hz in blocks of %d, not %d Hz in blocks of %d",
			s:nominal_sample_rate (), s:get_block_size (), rate, block))
	end
end

local function read_file (path)
	local f = assert (io.open (path, "rb"))
	local data = f:read ("a")
	f:close ()
	return data
end

local function write_file (path, data)
	local f = assert (io.open (path, "wb"))
	f:write (data)
	f:close ()
end

local b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

local function base64_encode (data)
	local out = {}
	for i = 1, #data, 3 do
		local a, b, c = data:byte (i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		local chars = 2 + (b and 1 or 0) + (c and 1 or 0)
		for k = 1, 4 do
			if k <= chars then
				local v = (n >> (6 * (4 - k))) & 63
				out[#out + 1] = b64:sub (v + 1, v + 1)
			else
				out[#out + 1] = "="
			end
		end
	end
	return table.concat (out)
end

local function base64_decode (text)
	text = text:gsub ("[^%w%+/]", "")
	local out = {}
	for i = 1, #text, 4 do
		local n, count = 0, 0
		for k = 0, 3 do
			local ch = text:sub (i + k, i + k)
			local v = ch ~= "" and (b64:find (ch, 1, true) - 1) or nil
			n = (n << 6) | (v or 0)
			if v then count = count + 1 end
		end
		local bytes = string.char ((n >> 16) & 255, (n >> 8) & 255, n & 255)
		out[#out + 1] = bytes:sub (1, count - 1)
	end
	return table.concat (out)
end

-- Ardour keeps a VST3's state as a .vstpreset-style chunk list: the "VST3" header with the
-- class id, the component state, and the list of chunks at the end.
local function vst3_chunk (class_id, component_state)
	local header_size = 48
	local list_offset = header_size + #component_state
	return "VST3" .. string.pack ("<i4", 1) .. class_id .. string.pack ("<i8", list_offset)
		.. component_state
		.. "List" .. string.pack ("<i4", 1) .. "Comp" .. string.pack ("<i8<i8", header_size, #component_state)
end

-- Replaces the saved VST3 state in the session file: the chunk becomes the given component
-- state, and the parameter values Ardour wrote beside it (the defaults it saw) go, so that
-- reloading applies the state alone.
local function put_vst3_state (session_file, state)
	local xml = read_file (session_file)
	local open_at, open_end = xml:find ("<chunk>", 1, true)
	if not open_at then
		fail ("the saved session has no VST3 state chunk")
	end
	local close_at = xml:find ("</chunk>", open_end + 1, true)
	local saved = base64_decode (xml:sub (open_end + 1, close_at - 1))
	if saved:sub (1, 4) ~= "VST3" or #saved < 48 then
		fail ("the VST3 state chunk Ardour saved is not in the expected format")
	end
	local chunk = base64_encode (vst3_chunk (saved:sub (9, 40), state))
	xml = xml:sub (1, open_end) .. chunk .. xml:sub (close_at)
	-- The plug-in's node is the only one holding a chunk: drop its <Port> children.
	local node_start = xml:sub (1, open_at):match (".*()<vst3[%s>]")
	if not node_start then
		fail ("the saved session's VST3 chunk is not inside a <vst3> node")
	end
	local before = xml:sub (1, node_start - 1)
	local node = xml:sub (node_start)
	local node_end = node:find ("</vst3>", 1, true)
	local inner = node:sub (1, node_end - 1):gsub ("%s*<Port [^>]*/>", "")
	write_file (session_file, before .. inner .. node:sub (node_end))
end

local function new_midi_track (s)
	local midi = ARDOUR.DataType ("midi")
	-- A track without an instrument: an empty PluginInfo, never nil.
	local tracks = s:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (midi, 1), true,
		ARDOUR.PluginInfo (), nil, nil, 1, "Talvane", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true, false)
	for t in tracks:iter () do
		return t
	end
	fail ("Ardour did not create the MIDI track")
end

local function build (dir, name, format, plugin_id, preset_or_state)
	local s = create_session (dir, name, rate)
	if not s then
		fail ("Ardour could not create a session in " .. dir)
	end
	check_engine (s)
	local track = new_midi_track (s)

	local type = format == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	local proc = ARDOUR.LuaAPI.new_plugin (s, plugin_id, type, "")
	if proc:isnil () then
		fail ("Ardour does not know the " .. format .. " plug-in " .. plugin_id)
	end
	if format == "lv2" then
		local plugin = proc:to_insert ():plugin (0)
		local preset = plugin:preset_by_label (preset_or_state)
		if not preset then
			fail ("Ardour does not list the LV2 preset \"" .. preset_or_state .. "\"")
		end
		if not plugin:load_preset (preset) then
			fail ("Ardour could not load the LV2 preset \"" .. preset_or_state .. "\"")
		end
	end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then
		fail ("the plug-in does not fit on a MIDI track")
	end
	local capture = ARDOUR.LuaAPI.new_luaproc (s, "TVQ Capture")
	if capture:isnil () then
		fail ("Ardour does not find the capture script")
	end
	if track:add_processor_by_index (capture, 1, nil, true) ~= 0 then
		fail ("the capture script does not fit after the plug-in")
	end

	-- Both stay put: the plug-in first, the capture right after it.
	local order = {}
	local i = 0
	while true do
		local p = track:nth_plugin (i)
		if p:isnil () then break end
		order[#order + 1] = p:display_name ()
		i = i + 1
	end
	if #order ~= 2 or order[2] ~= "TVQ Capture" then
		fail ("the track's plug-ins are " .. table.concat (order, ", ") .. ": expected the plug-in, then the capture")
	end

	s:save_state ("", false, false, false, false, false)
end

local function create (dir, name, format, plugin_id, preset_or_state)
	with_session (build, dir, name, format, plugin_id, preset_or_state)
	if format == "vst3" then
		local ok, err = pcall (put_vst3_state, dir .. "/" .. name .. ".ardour", read_file (preset_or_state))
		if not ok then
			print ("FAIL: " .. tostring (err))
			os.exit (1)
		end
	end
end

local function roll (dir, name, settle_seconds, roll_samples, capture_file)
	local s = load_session (dir, name)
	if not s then
		fail ("Ardour could not load the saved session")
	end
	check_engine (s)

	local track = s:route_by_name ("Talvane")
	if track:isnil () then
		fail ("the reloaded session has no track \"Talvane\"")
	end
	local plugin = track:nth_plugin (0)
	if plugin:isnil () or plugin:display_name () == "TVQ Capture" then
		fail ("the reloaded session lost the plug-in: Ardour did not find it again")
	end
	if not plugin:active () then
		fail ("the reloaded plug-in is not active")
	end
	local capture = track:nth_plugin (1)
	if capture:isnil () or capture:display_name () ~= "TVQ Capture" then
		fail ("the reloaded session lost the capture script")
	end
	local shm = capture:to_insert ():plugin (0):to_luaproc ():shmem ()

	-- The plug-in sends its base values 1.5 s after it is created (Auto-send): roll once they
	-- have come and gone, so that while rolling only the pattern plays.
	s:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	local waited, quiet, last = 0, 0, -1
	while waited < settle_seconds do
		sleep (0.25)
		waited = waited + 0.25
		local n = shm:atomic_get_int (0)
		quiet = (n > 0 and n == last) and quiet + 0.25 or 0
		last = n
		if waited >= 2 and quiet >= 0.5 then break end
	end
	if s:transport_sample () ~= 0 then
		fail ("the transport is not at the session start before the roll")
	end
	s:request_bounded_roll (0, roll_samples)
	-- The roll takes as long as it plays; then wait for the stop and the cycle after it.
	local deadline = os.time () + math.ceil (roll_samples / rate) + 10
	sleep (roll_samples / rate)
	while s:transport_rolling () or s:transport_sample () < roll_samples do
		if os.time () > deadline then
			fail (string.format ("the bounded roll did not stop at sample %d (transport at %d)",
				roll_samples, s:transport_sample ()))
		end
		sleep (0.1)
	end
	sleep (0.2)
	if s:transport_sample () ~= roll_samples then
		fail (string.format ("the roll stopped at sample %d, not %d", s:transport_sample (), roll_samples))
	end

	local n = shm:atomic_get_int (0)
	local lost = shm:atomic_get_int (1)
	local log = shm:to_int (2):array ()
	local lines = {}
	for k = 0, n - 1 do
		local b = k * 5
		local bytes = string.format ("%02X", log[b + 3])
		for j = 4, 5 do
			if log[b + j] >= 0 then
				bytes = bytes .. string.format ("%02X", log[b + j])
			end
		end
		lines[#lines + 1] = string.format ("%d %d %s", log[b + 1], log[b + 2], bytes)
	end
	write_file (capture_file, table.concat (lines, "\n") .. (n > 0 and "\n" or ""))
	if lost > 0 then
		fail (string.format ("the capture lost %d messages", lost))
	end
end

local function play (...)
	with_session (roll, ...)
end

local mode = arg[1]
if mode == "create" then
	create (arg[2], arg[3], arg[4], arg[5], arg[6])
elseif mode == "play" then
	play (arg[2], arg[3], tonumber (arg[4]), tonumber (arg[5]), arg[6])
else
	print ("usage: session.lua create DIR NAME lv2|vst3 PLUGIN PRESET|STATE, or play DIR NAME SETTLE ROLL FILE")
	os.exit (2)
end
