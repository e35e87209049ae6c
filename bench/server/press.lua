-- Server play: spins pressed by honest players, one thread per connection, each its own
-- seeded device (b<id>, with its secret and a wallet that never goes broke), each press with a
-- new identifier. Non-200 answers are errors.
local made = 0

function setup(thread)
  thread:set("id", made)
  made = made + 1
end

function init(args)
  presses = 0
  prefix = "op=spin&machine=game&bet=0&lines=9&device=b" .. id .. "&secret=" .. string.format("%064d", id) .. "&press="
end

function request()
  presses = presses + 1
  return wrk.format("POST", "/SLOTs/PHP/play.php",
                    {["Content-Type"] = "application/x-www-form-urlencoded"}, prefix .. presses)
end

function done(summary, latency, requests)
  io.write(string.format("answered %d, p50 %.2f ms, p99 %.2f ms, non-200 %d\n", summary.requests,
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.errors.status))
end
