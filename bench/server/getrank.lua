-- "getrank" posts from seeded devices (one range of devices per thread, DEVICES of them in
-- all), each with a new experience, so every post moves its record in the ranking.
-- `id` in a thread is the global that setup gives it (a chunk local would stay 0 there).
local made = 0
local threads = 0

function setup(thread)
  thread:set("id", made)
  made = made + 1
end

function init(args)
  devices = tonumber(os.getenv("DEVICES") or "1000000")
  math.randomseed(1000 + id)
  n = 0
end

function request()
  n = n + 1
  local i = (id * 15485863 + n * 7919) % devices
  local body = "type=getrank&game=game&name=Player+" .. i .. "&device=b" .. i .. "&exp=" .. math.random(0, 99999999) ..
               "&level=12&credit=6000000&avatar=-1&secret=" .. string.format("%064d", i)
  return wrk.format("POST", "/SLOTs/PHP/Control.php",
                    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("answered %d, p50 %.2f ms, p99 %.2f ms, non-200 %d\n", summary.requests,
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.errors.status))
end
