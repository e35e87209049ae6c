-- Spins' contributions from honest players: one thread per connection, each with its own
-- seeded device (BASE + its number) and that device's secret. Non-200 answers are errors.
-- `id` in a thread is the global that setup gives it (a chunk local would stay 0 there).
local made = 0

function setup(thread)
  thread:set("id", made)
  made = made + 1
end

function init(args)
  local i = tonumber(os.getenv("BASE") or "0") + id
  body = "name=game&add=45000&isJackpot=False&device=b" .. i .. "&secret=" .. string.format("%064d", i)
end

function request()
  return wrk.format("POST", "/SLOTs/PHP/jackpot.php",
                    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("answered %d, p50 %.2f ms, p99 %.2f ms, non-200 %d\n", summary.requests,
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.errors.status))
end
