-- Jackpot contributions, each for one of 4,096 devices that never send a secret (the server
-- keeps answering them while their secret is unused), counted by status.
local counter = 0
local statuses = {}
local made = 0

-- Each thread starts at its own place among the devices: in step, every connection would
-- post for the same device at the same moment.
function setup(thread)
  thread:set("id", made)
  made = made + 1
end

function init(args)
  counter = id * 64
end

function request()
  counter = counter + 1
  local body = "name=game&add=45000&isJackpot=False&device=w" .. (counter % 4096)
  return wrk.format("POST", "/SLOTs/PHP/jackpot.php",
                    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function response(status, headers, body)
  statuses[status] = (statuses[status] or 0) + 1
end

function done(summary, latency, requests)
  io.write(string.format("answered %d, p50 %.2f ms, p99 %.2f ms, errors %d\n", summary.requests,
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000,
                         summary.errors.status + summary.errors.connect + summary.errors.read +
                         summary.errors.write + summary.errors.timeout))
end
