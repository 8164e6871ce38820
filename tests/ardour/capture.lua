ardour {
	["type"]    = "dsp",
	name        = "TVQ Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "Talvane Seq tests",
	description = [[Passes MIDI through and logs every event with the transport position it was played at, for the session script to read back.]]
}

-- Shared memory: [0] events logged, [1] events lost to a full log, then per event
-- { transport sample, rolling (0/1), status, data 1, data 2 } (-1 for a missing data byte).
local capacity = 16384
local fields = 5

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

function dsp_init (rate)
	self:shmem ():allocate (2 + capacity * fields)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib == ARDOUR.ChanMapping.Invalid then
		return
	end
	local events = bufs:get_midi (ib):table ()
	if #events == 0 then
		return
	end
	local shm = self:shmem ()
	local n = shm:atomic_get_int (0)
	local lost = 0
	local rolling = Session:transport_rolling () and 1 or 0
	local cycle_start = Session:transport_sample ()
	local log = shm:to_int (2):array ()
	for _, e in ipairs (events) do
		if n < capacity then
			local b = e:buffer ():array ()
			local size = e:size ()
			local base = n * fields
			log[base + 1] = cycle_start + e:time ()
			log[base + 2] = rolling
			log[base + 3] = b[1]
			log[base + 4] = size > 1 and b[2] or -1
			log[base + 5] = size > 2 and b[3] or -1
			n = n + 1
		else
			lost = lost + 1
		end
	end
	shm:atomic_set_int (0, n)
	if lost > 0 then
		shm:atomic_set_int (1, shm:atomic_get_int (1) + lost)
	end
end
