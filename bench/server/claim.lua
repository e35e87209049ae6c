-- One thread per connection, one seeded device per thread: a spin's contribution, then a
-- claim with a new identifier, again and again. Non-200 answers are errors. What comes next
-- follows the answers, not a count of request() calls: wrk calls the first thread's request()
-- once more to check it, which would otherwise send that thread's claim before its spin.
local threads = {}
-- `id` in a thread is the global that setup gives it (a chunk local would stay 0 there).
local made = 0

function setup(thread)
  thread:set("id", made)
  table.insert(threads, thread)
  made = made + 1
end

function init(args)
  device = "b" .. id
  secret = string.format("%064d", id)
  n = 0
  answered = 0
end

function response(status, headers, body)
  answered = answered + 1
end

function request()
  n = n + 1
  local claim = answered % 2 == 1
  local body = "name=game&add=" .. (claim and "0" or "45000") .. "&isJackpot=" .. (claim and "True" or "False") ..
               "&device=" .. device .. "&secret=" .. secret
  if claim then body = body .. "&claim=" .. device .. "-" .. n end
  return wrk.format("POST", "/SLOTs/PHP/jackpot.php",
                    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("answered %d (half of them paid claims), p50 %.2f ms, p99 %.2f ms, non-200 %d\n",
                         summary.requests, latency:percentile(50) / 1000, latency:percentile(99) / 1000,
                         summary.errors.status))
end
