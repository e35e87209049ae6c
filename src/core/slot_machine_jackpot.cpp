// SlotMachine: the progressive jackpot exchange: one form post per event, polled every 0.1 s;
// the reply is the current jackpot, or for a claim the amount won. After the three jackpot
// fields the form names the device and, once the server has handed one out, its secret; a
// reply that carries "X-Device-Secret" (the server's first answer to this device, or its
// answer again while the secret was never used) stores it under "deviceSecret".
#include "base/format.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "online/server_link.h"
#include "online/server_replies.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/settings.h"

namespace slots {

namespace {
constexpr float kPollSeconds = 0.1f;
constexpr std::string_view kJackpotPath = "SLOTs/PHP/jackpot.php";

// Contributions and figures may be dropped when the server is slow; claims wait for a slot.
WebLimits JackpotLimits(bool claim) {
  WebLimits limits;
  limits.kind = claim ? "jackpot claim" : "jackpot";
  limits.maxInFlight = claim ? 2 : 4;
  limits.maxReplyBytes = kJackpotReplyBytes;
  return WebRequest::WithStoredTimeouts(limits, Settings::Store());
}
}  // namespace

Task SlotMachine::SendJackpot(int32_t add, bool isJackpot, std::string claimId) {
  // In server play the server's own spins feed and pay the pot: only the figure is asked.
  if (serverPlay_) {
    add = 0;
    if (isJackpot) co_return;
  }
  WebRequest::Fields form = {
      {"name", gameID},
      {"add", std::to_string(add)},
      {"isJackpot", isJackpot ? "True" : "False"},
      {"device", DeviceId()},
  };
  const std::string secret = StoredSecret();
  if (!secret.empty()) form.push_back({"secret", secret});
  if (isJackpot && !claimId.empty()) form.push_back({"claim", claimId});
  const WebLimits limits = JackpotLimits(isJackpot);
  while (isJackpot && !WebRequest::HasRoom(limits.kind, limits.maxInFlight)) co_await WaitSeconds(kPollSeconds);
  const std::shared_ptr<WebRequest> request =
      WebRequest::PostForm(ServerAddress() + std::string(kJackpotPath), form, limits);
  if (contactPending_ && !contact_) contact_ = request;
  while (!request->isDone()) co_await WaitSeconds(kPollSeconds);

  KeepHandedOutSecret(*request);
  HeardFromServer(*request);
  if (serverPlay_ && isJackpot) co_return;  // a claim made before the server said so pays nothing

  // A failed request has empty text and counts as 0. The server is not trusted with the
  // wallet: only a finite figure from 0 to 2^53 is taken.
  jackpot = 0;
  const std::optional<double> figure = request->error().empty() ? ReadJackpotFigure(request->text()) : std::nullopt;
  const bool answered = figure.has_value();
  if (answered) jackpot = *figure;

  if (isJackpot) {
    AddToWin(jackpot);
    if (answered) {
      // The credit and the claim's end land in one save; an unanswered claim, or one whose
      // credit is refused, stays stored.
      const ClaimReply reply = session().AnswerClaim(claimId, jackpot);
      Sync();
      if (reply.credit.committed) {
        ShowWhenSaved(reply.credit.ticket, [this, change = reply.credit.change] { ShowMoney(shownMoney + change); });
      }
    }
    jackpot = 0;
  }
  detail::SetText(labelJackpot, "<color=yellow>JACKPOT:</color> " + FormatNumber(jackpot));
}

}  // namespace slots
