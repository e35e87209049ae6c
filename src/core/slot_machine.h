// SlotMachine: the controller of one machine scene.
//
// It owns the reels (five `Line` columns of seven `Tile` cells), the wallet with the bet and
// line controls, the spin cycle, the evaluation with its payouts and feature triggers, the win
// display, free spins and the booster, the jackpot exchange and the level bar.
//
// The money is the session's (session/session.h): a spin is decided whole at the press and
// committed in one save before anything of it is shown, and every other credit (bonus games,
// the jackpot reply, the top-up, the daily reward) is committed there too. The reels, labels,
// count-ups and panels then present its records at the times the game has always shown them;
// nothing here writes a committed figure. A series, a claim or a spin whose presentation was
// cut off (the app killed or left mid-spin) is taken up again when the machine scene next
// starts (Session::Resume).
//
// State, by owner: the committed state is the session's; `money` and `totalSpin` are its
// figures as last heard (Sync, after each of its operations). The presentation state
// (`shownMoney`, `totalFreeSpins` as shown, `indexRandom` as shown, the win lists, the task
// slots) follows the outcome being presented. Other components act through operations.
//
// Scene-set references are filled by the scene builder (scenes/machine_scene.h); everything
// it needs must be present unless its comment says "may be empty". Every other component
// reaches the running machine through `Instance`.
//
// Implementation files (core/): slot_machine.cpp (start-up, arena, background, timed helpers),
// _wallet.cpp, _spin.cpp (the press), _commit.cpp (the saves' tickets, halting, resuming),
// _shaping.cpp (landings and the lead-in as presented), _eval.cpp (FindMatch), _payouts.cpp,
// _display.cpp, _freespins.cpp, _jackpot.cpp, _level.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "online/server_link.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "platform/task.h"
#include "platform/widgets.h"
#include "rules/machine_rules.h"
#include "rules/pay_data.h"
#include "rules/shaping.h"
#include "rules/spin.h"
#include "rules/top_up.h"
#include "rules/tyle_style.h"
#include "session/session.h"

namespace slots {

class Tile;
class Line;
class PayTable;
class HighlightLine;

// One paying line of an evaluation.
struct PaidLine {
  int32_t payline = 0;
  int32_t symbol = 0;
  int32_t count = 0;
  int32_t multiplier = 0;  // the symbol's pay entry for the count
  double pay = 0;          // multiplier × bet, in credits
};

// What one evaluation (FindMatch) saw and did. Transient: valid during the callback only.
struct EvaluationRecord {
  int32_t totalSpin = 0;        // lifetime spin count before the spin that is evaluated
  SpinPermissions permissions;  // drawn for that spin
  Window window{};              // the fifteen types as scored, entry WindowCell(c, r)
  bool keepCheck = false;
  int32_t indexRandom = -1;
  int32_t lanes = 0;
  double bet = 0;
  std::vector<PaidLine> lines;  // paying lines in payline order
  int32_t scatters = 0;
  int32_t bonus = 0;
  int32_t other = 0;
  double stake = 0;  // charged by this evaluation; 0 when a free spin was used
  bool usedFreeSpin = false;
  int32_t freeSpinsLeft = 0;  // after this evaluation's own award, if any
  bool jackpot = false;       // a five-wild payline
};

class SlotMachine : public ComponentOf<SlotMachine> {
  // The money of this machine: every committed figure lives and changes there.
  SettingsKeys store_{Settings::Store()};
  Session session_{store_, Random::Game()};

 public:
  // The machine of the running scene: the most recently created controller.
  static Ref<SlotMachine> Instance;

  // Settings key of the server's base address (absolute, ending in "/"), and its default.
  static constexpr std::string_view kServerUrlKey = slots::kServerUrlKey;
  static constexpr std::string_view kDefaultServerUrl = slots::kDefaultServerUrl;
  // The stored base address (a missing final "/" added), else the server in the box, else the
  // default (online/server_link.h).
  static std::string ServerAddress();
  // Drops what an earlier run left to take up (a series, the booster time, unanswered claims,
  // a spin not shown in full) from `store`, without saving: a fresh start for tests and tools.
  static void ForgetInterruptedPlay(Settings& store);

  // --- scene-set references -------------------------------------------------------------------
  std::string gameID;                    // sent to the server as "name"
  ObjectRef cellItemTemplate;            // a cell: Tile on the root, children "Shape" and "Choice"
  ObjectRef realPartical;                // anticipation effect, one copy per column
  ObjectRef mainGame;                    // main panel (Animator: "Show"/"Hide")
  ObjectRef butRisk;                     // risk button; may be empty
  ObjectRef butSpin;                     // spin button object (Button)
  ObjectRef butAutoSpin;                 // stop-auto button object (Button)
  ObjectRef ranking;                     // leaderboard panel (Animator)
  Ref<PayTable> payTable;                // this machine's configuration holder
  std::vector<ObjectRef> effectWin;      // [0] carries the object-shower effect (jackpot)
  ObjectRef fxImage;                     // win text effect (GifImage)
  std::vector<std::string> pathTextWin;  // frame folders of the win texts; [4] jackpot
  std::vector<Sprite> background;        // at least one picture
  Ref<Image> BG;                         // shows background[lastBG]
  Ref<AudioSource> spinSound;            // reel loop
  Ref<AudioSource> stopSound;            // column stop
  Ref<AudioSource> cashSound;            // generic win sound
  Ref<AudioSource> clickSound;           // button click
  Ref<AudioSource> anticipationSound;    // anticipation loop
  Ref<HighlightLine> highlightLine;      // the main payline drawing
  Ref<Text> moneyLabel;                  // balance, "#,##0"
  Ref<Text> lineBetLabel;                // bet per line, "#,##0"
  Ref<Text> betLabel;                    // total bet, "#,##0"
  Ref<Text> lineLabel;                   // active paylines, plain
  Ref<Text> winLabel;
  Ref<Text> winLabelShow;
  Ref<Animator> animWin;  // win panel ("Open")
  Ref<Text> freeSpinsLabel;
  ObjectRef freeSpinsObject;            // free-spin display (Animator "Open"/"Close"); may be empty
  ObjectRef riskBackground;             // may be empty
  ObjectRef treasurePanel;              // the treasure pick's screen (Animator, BonusController); may be empty
  ObjectRef butTreasure;                // opens a waiting treasure pick (Button); may be empty
  ObjectRef fxCoin;                     // coin flight (answers "RunAnim"); may be empty
  ObjectRef cardRandom;                 // the card draw; its children in card_child order (panel_children.h)
  std::vector<AudioClip> soundRandom;   // [0] card draw tick, [1] expansion step
  std::vector<Sprite> spritesRandom;    // award card faces: [0] fresh, [1] added
  std::vector<AudioClip> soundScatter;  // one per successive scatter of a spin; entries may be empty
  Ref<Animator> bigWinAnim;
  Ref<Text> bigWinLabel;
  std::vector<ObjectRef> disableWhenSpin;  // button objects locked while the reels run
  Ref<Animator> specialOffer;
  Ref<Text> offerText;    // the offer's message; may be empty
  ObjectRef offerButton;  // takes the free top-up (Button); may be empty
  Ref<Text> LevelName;
  Ref<Text> LevelProcess;
  Ref<Image> processLevel;
  Ref<Text> labelJackpot;

  // --- configuration --------------------------------------------------------------------------
  int32_t totalLine = 5;                  // columns
  int32_t totalCell = 7;                  // cells per column
  glm::vec3 cellSize{1.6f, 1.4f, 1.0f};   // x: column spacing, y: cell pitch (world units)
  glm::vec3 cellScale{1.4f, 1.0f, 1.4f};  // local scale of every cell
  bool isAuto = false;                    // auto-spin mode

  // --- the committed state as last heard from the session (see the top of the file) ----------
  double money = 10000;   // balance (replaced by the stored one when created)
  int32_t totalSpin = 0;  // lifetime spins ("totalSpin"); -1 is never incremented
  // --- bet and lines (the player's choice; a series plays with its own) ------------------------
  int32_t lanes = 25;    // active paylines (9 from start)
  int32_t betIndex = 0;  // rung of PayData::betline
  double bet = 1;        // credits per active payline
  double totalBet = 25;  // bet × lanes
  // --- presentation state -------------------------------------------------------------------
  double shownMoney = 0;  // balance as the label last showed it (before any count-up)
  double tweenMoney = 0;  // balance as displayed during a count-up
  double lastWin = 0;
  double totalFeeWin = 0;  // wins of the running free-spin series
  double jackpot = 0;      // last figure read from the server
  bool isInput = true;
  bool inRisk = false;
  bool inTreasure = false;    // the treasure pick is open (automatic play waits)
  bool inPaytable = false;    // the information pages are open (no spin starts; see ShowPaytable)
  bool heldByScreen = false;  // a screen the player opened over the reels (the coin wheel): automatic play waits
  bool inBonus = false;
  int32_t totalFreeSpins = 0;  // free spins left, as shown
  bool showTotalWin = false;
  float timeCounter = 0;     // booster seconds left
  int32_t indexRandom = -1;  // expanding symbol of the series as shown, -1 for none
  bool keepCheck = false;    // score the next result in expanding-symbol mode
  int32_t totalSymbols = 0;
  int32_t scatterIndex = -1;
  int32_t wildIndex = -1;
  int32_t bonusIndex = -1;
  int32_t otherIndex = -1;
  SpinPermissions permissions;      // of the spin in play
  std::vector<bool> wassc;          // anticipation requested, per column
  std::vector<ObjectRef> objsc;     // anticipation effect, per column
  std::vector<ObjectRef> lines;     // column objects (roll requests go to them by name)
  std::vector<Ref<Line>> lineList;  // the columns
  int32_t lastBG = -1;
  TaskHandle waitHolder;             // hold-to-auto wait
  TaskHandle autoSpinCorotine;       // scheduled continuation / next automatic spin
  TaskHandle showChoiseCorotine;     // bonus reveal of the last evaluation
  TaskHandle scatterChoiseCorotine;  // scatter highlight of the last evaluation
  std::vector<int32_t> bingoList;    // paying payline indices of the last evaluation
  std::vector<int32_t> typeList;     // their symbols
  std::vector<int32_t> countList;    // their counts
  int32_t totalBonus = 0;            // bonus symbols of the last evaluation (read by later steps)
  double bigWinValue = 0;
  int32_t highlightCounter = 0;
  bool isHighlight = false;
  std::vector<ObjectRef> hightlines;  // drawing copies of the all-lines show
  bool wasHearWild = false;
  Ref<Text> noticeLabel;  // the short message of a resumed spin or series; may be empty

  // --- ledger and observation (not part of play) ---------------------------------------------
  MachineStats& stats = session_.ledger();
  // Runs at the end of every FindMatch, after both halves (stake, line win and scatter prize
  // booked; later credits such as the wheel or a jackpot claim come afterwards). The record
  // is valid during the call only.
  Event<const EvaluationRecord&> onEvaluated;
  // Runs after each landing column was reworked (its three cells show their final types).
  Event<int32_t> onColumnLanded;
  // Runs at the press with the decided spin, before it is committed (the committed state is
  // still the one the spin starts from), and again right after its save.
  Event<const SpinOutcome&> onSpinDecided;
  Event<const SpinOutcome&> onCommitted;
  // Runs when a big win's count-up is scheduled (not a free-spin series total): the scene's
  // coin drop.
  Event<> onBigWin;

  // --- engine hooks ---------------------------------------------------------------------------
  static constexpr float kNoticeSeconds = 4.0f;  // how long the notice of a resumed spin shows

  void Awake() override;       // start-up part one
  void Start() override;       // start-up part two, then Resume
  void OnDestroy() override;   // stores that the last spin was shown in full, when it was
  void LateUpdate() override;  // spin button interactivity
  bool Call(std::string_view operation, const Arg& arg) override;  // "UpdateBackground"

  // --- start-up and arena ----------------------------------------------------------------------
  void InitLabels();
  void InitArena();
  void UpdateBackground();  // repeats itself by name every 180 s when there are several pictures
  void ExitGame();          // quits the application
  void OpenRiskGame();      // does nothing without a Wild feature panel, or when no win is offered

  // --- bonus games (slot_machine_bonus.cpp) --------------------------------------------------
  // True when the last spin's win may be gambled now: a paid spin's win, shown in full (not
  // while the reels roll), no free spins, no wheel, not gambled yet.
  bool RiskOffered() const;
  // Opens the treasure pick stored for this machine, if any (the wheel's hand-back, a start).
  void OpenTreasure();

  // --- wallet, bet and lines -------------------------------------------------------------------
  // The largest balance a credit may lead to: 2^53, the largest whole number a double holds
  // exactly. Honest play stays far below it (a spin pays well under 10^12).
  static constexpr double kMaxBalance = slots::kMaxBalance;      // session/session.h
  static constexpr double kStartBalance = slots::kStartBalance;  // a new player's balance (rules/top_up.h)

  // Sets the balance to val (credits) through the session (Session::SetBalance: "mm" stored
  // in one save) and shows it once written (ShowWhenSaved), counting up over 3 s after 1 s
  // when it grew. `kind` only tags the change in `stats`. For a credit no other path decides (a
  // wheel spun without a decided reward, a scene's own). A change that is not sane
  // (SaneBalanceChange) is refused with a log line and changes nothing: returns false. A save
  // that fails halts the machine (halted()).
  bool SetMoney(double val, CreditKind kind = CreditKind::Other);
  // The display half of SetMoney: the label, the count-up, the coin flight and the special
  // offer, on the balance as shown. Credits nothing and stores nothing.
  void ShowMoney(double val);
  void PlusMoney(double val, CreditKind kind = CreditKind::Pick);  // SetMoney(money + val)
  void TweenMoney(double val);                                     // val: the amount added
  void PlusBet();
  void MinusBet();
  void PlusLine();
  void MinusLine();
  void AutoBet();
  void AutoLine();
  void SetBet();
  void SetLine();

  // --- spin cycle ------------------------------------------------------------------------------
  void OnSpinPress(bool isDown);
  void DoSpin();
  void ToggleAuto();
  void AutoSpin();  // the next automatic spin 1 s later (if auto mode or free spins, no risk game)
  void Spin();
  void DoRoll();
  // Waits dTime seconds of game time, then calls callback once.
  Task DelayAction(float dTime, std::function<void()> callback);
  // Repeated steps every dTime seconds: callback1 while count >= 2, callback2 right after the
  // step that leaves count at 1, callback3 as the last step; col >= 0 watches wassc[col] and
  // extends count by col × 7 when it is set (and clears it). With holdStep, a column whose
  // landing would show the spin before its save is written steps with holdStep instead (see
  // revealWaitsForSave), and so does every other column meanwhile, keeping their order.
  Task RepeatAction(float dTime, int32_t count, std::function<void()> callback1, std::function<void()> callback2,
                    std::function<void()> callback3, int32_t col, std::function<void()> holdStep = {});
  // The reels show a spin's outcome only once its save is written (on with a window; the
  // headless runner, which shows nothing, turns it off). With the store writing in the
  // background the columns keep rolling until then; a save written as it is made never waits.
  bool revealWaitsForSave = true;
  // The same for the money and prizes of everything else (bonus games, top-up, wheel, jackpot):
  // `show` runs once the save behind `ticket` (a Settings ticket) is in the file, at once when
  // it is (or when revealWaitsForSave is off). A failed save halts play and its show waits
  // until a retry has written it. Shows keep the order they were asked in.
  void ShowWhenSaved(int64_t ticket, std::function<void()> show);
  // The committed spin's stake leaves the balance on show once its save is in (a free spin's
  // costs nothing).
  void ShowStakeTaken(const SpinOutcome& o);
  // True while a bonus game's newest save is not in the file yet (or play is halted): what it
  // decided may not show yet. Always false when revealWaitsForSave is off.
  bool RevealHeld();

  // --- the money session -----------------------------------------------------------------------
  // This machine's money (session/session.h), on the game's store as it is now and under this
  // machine's name. Every committed figure changes there; the machine presents its records.
  Session& session();
  const Session& session() const { return session_; }

  // --- the decided spin ------------------------------------------------------------------------
  // The state a spin would start from now, and the rules it is decided by.
  SpinState CurrentState() const;
  const MachineRules& rules() const { return session_.rules(); }
  // The spin in presentation (or the last one presented).
  const SpinOutcome& outcome() const { return outcome_; }
  // The committed free-spin series (left is 0 when none runs).
  const FreeSpinSeries& series() const { return session_.state().series; }
  // True while a jackpot claim waits for the server's answer.
  bool claimPending() const { return !session_.state().pendingClaim.empty(); }
  // Why the machine does not spin, as shown to the player; "" while it plays. Set when the
  // settings store could not be read at start (until the game is started again) or when a
  // save failed even after its retries (until a later save, tried every kSaveRetrySeconds,
  // succeeds). Play never goes on unsaved.
  const std::string& halted() const { return halted_; }
  static constexpr float kSaveRetrySeconds = 5.0f;

  // --- result shaping --------------------------------------------------------------------------
  // Shows the decided landing of the column (rows 0, 1, 2 of `tiles`): its cells, sounds and
  // anticipation; after the last column starts ChangeColumn.
  void ChangeResult(int32_t column, const std::array<Ref<Tile>, 3>& tiles);
  Task ChangeColumn(std::vector<Ref<Tile>> tiles);  // the evaluation lead-in
  int32_t RandomType();
  int32_t GetColumn(int32_t index);

  // --- evaluation and payouts ------------------------------------------------------------------
  // Presents the evaluation of the spin decided at the press. Called with no decided spin in
  // play (a scene or a test that set the cells itself), it decides and commits the evaluation
  // of the window the reels show now, with the shown free spins and keepCheck, and presents that.
  void FindMatch(int32_t baseX, int32_t baseY);
  bool CheckBonus(int32_t bonus);
  AudioClip SoundBonus(TyleStyle style);  // empty when no symbol of that role has a clip
  void CloseBonus(TyleStyle style);
  // The information pages opened or closed: while open no spin starts and automatic play (or a
  // free-spin series) waits; closing hands play back as a closing bonus game does.
  void ShowPaytable(bool open);

  // --- win display -----------------------------------------------------------------------------
  // Shows `amount` as the win; during free spins it adds to the series total.
  void SetWin(double amount);
  // Adds `extra` to the win shown (a scatter prize or a jackpot on top of the line win); during
  // free spins only `extra` adds to the series total.
  void AddToWin(double extra);
  void ShowWin();
  void DisplayHighlight(int32_t baseX, int32_t baseY, bool isSingle);
  void ClearHighlight();
  void ClearChoice();

  // --- free spins, booster, special offer ------------------------------------------------------
  void SetFreeSpins(int32_t count);
  void DisplayFreeSpins(bool on);
  Task FXRandom();
  // The series' card shown at its rest with the expanding symbol, as the card draw leaves it
  // (a series taken up at start, whose draw was in an earlier run). Nothing without a symbol.
  void ShowSeriesCard();
  // The booster's countdown on `booster` from `seconds` (kBoosterSeconds: a fresh booster,
  // with its opening; less: one taken up at start, straight to the countdown).
  Task FXBooster(ObjectRef booster, float seconds = kBoosterSeconds);
  void SpecialOffer();  // opens the offer panel with what it holds now

  // --- the free top-up -------------------------------------------------------------------------
  // Wall-clock seconds since the epoch; the system clock unless a test sets another.
  std::function<int64_t()> wallClock;
  // Seconds until the next free top-up may be taken (0: now, when the balance is too low).
  int64_t TopUpWait() const;
  // Credits the first-start amount when the balance cannot cover the smallest stake and four
  // hours have passed since the last one; stores the balance and the time in one save. False
  // (and nothing changes) otherwise.
  bool TakeTopUp();

  // --- the daily reward ------------------------------------------------------------------------
  // Collects today's prize of the streak (Session::CollectDaily: committed in one save) and
  // shows it once written. False (and nothing changes) when none is due today.
  bool CollectDaily();

  // --- jackpot exchange ------------------------------------------------------------------------
  // The exchange as a task the caller starts (StartTask); add: contribution in credits. A claim
  // (isJackpot) carries the identifier it was stored with at the press, as the form field
  // "claim"; its answer credits the amount and forgets the claim in one save, and a claim
  // without an answer stays stored and is asked again at the next start.
  Task SendJackpot(int32_t add, bool isJackpot, std::string claimId = {});

  // --- server play -----------------------------------------------------------------------------
  // True once the server said it holds the money (every reply of such a server carries
  // "X-Server-Play: 1"): from then on each press, free spin, top-up and daily reward is the
  // server's to decide, and the machine presents its answers (slot_machine_server_play.cpp).
  bool serverPlay() const { return serverPlay_; }
  // Every reply of the server passes here: the first that says so starts server play.
  void HeardFromServer(const WebRequest& reply);
  // True while the machine waits for the server: the first answer of a server the player
  // chose, its state, or a press's answer (the reels keep rolling meanwhile).
  bool waitingForServer() const { return awaitingServer_ || ContactPending(); }
  // True while the first request to a server the player chose is on its way (real time).
  bool ContactInFlight() const { return contact_ && !contact_->isDone() && ContactPending(); }
  // Hears the first answer now, once it is in (rather than at the exchange's next poll).
  void HearContact() {
    if (contact_ && contact_->isDone()) HeardFromServer(*contact_);
  }

  // --- level bar and ranking -------------------------------------------------------------------
  void LevelUpdate(int32_t exp);
  void GetRank();
  void CloseRank();

  // The rules' view of the symbol table, built at start (valid after Start).
  const SymbolTable& symbolTable() const { return session_.rules().table; }

  // A notice (a spin or series taken up, a bet lowered, why play stopped) is on show.
  bool NoticeShowing() const { return noticeLabel && noticeLabel->object() && noticeLabel->object()->activeSelf(); }

 private:
  void FindMatchPayouts();  // the second half of FindMatch: payouts, features, the continuation
  void Continuation();
  void AfterCountUp();
  Task BonusReveal();  // the reveal 1 s after the evaluation, then the wheel opening 2 s later
  void WheelOpening();
  void BigWinCountUp();
  // Replaces the task in `slot`: stops the pending one first.
  void StoreTask(TaskHandle& slot, Task task);
  void PlayAtCamera(const AudioClip& clip);
  void ApplyRoles();
  // The one save of a spin (the session's), then what the machine presents of it. Returns
  // false, changing nothing, when the outcome's balance is not sane.
  bool Commit(const SpinOutcome& outcome);
  void Sync();       // money and totalSpin as the session has them
  void ShowLevel();  // the level bar and the ranking record, after experience changed
  // Halts the machine when a save failed (`saved` false); see halted().
  void AfterSave(bool saved);
  // True while the spin's save is with the store's writer; once it is settled, AfterSave has
  // heard of it (LateUpdate asks every frame, the columns before they land).
  bool SpinSavePending();
  // The same over any ticket: clears it once settled, halting play when it failed.
  bool SavePending(int64_t& ticket);
  void SettleShows();  // runs the held shows whose saves are in the file, in order
  void Halt(std::string message);
  Task RetrySave();
  // Start-up: reads the stored series, booster time, claim and recall records, and takes up
  // what an interrupted run left.
  void Resume();
  // Server play (slot_machine_server_play.cpp).
  Task ServerState();    // asks the server's state and presents it
  void PressOnServer();  // a press: the reels roll while the server decides
  Task ServerPress(std::string press, int32_t bet, int32_t lanes);
  void PresentServerSpin(const std::string& body);
  void NotPlayed(const std::string& why);  // a refused press: the reels land on nothing new
  Task ServerCredit(std::string op);       // the top-up or the daily reward, decided there
  Task ServerChest(std::string press);     // the treasure pick's next chest, opened there
  Task ServerRisk(std::string type);       // a deal of the risk game, decided there
  Task ServerRiskCollect(std::string press);
  int32_t riskAsked_ = 0;  // deals and collects asked and not answered yet
  // The wallet's figures an answer carries, as the server holds them, and the credit of `kind`
  // it brought (booked in the ledger).
  void TakeFigures(double balance, int32_t spins, PickRecord pick, CreditKind kind, double credit);
  PickRecord serverPick_;    // the treasure pick the server keeps for this machine
  int32_t chestsAsked_ = 0;  // chests asked of the server and not answered yet
  int32_t pickLeft_ = 0;     // chests of the open pick not asked of the server yet
  std::string NextPressId();
  bool serverPlay_ = false;
  bool awaitingServer_ = false;
  // A server the player chose has not answered yet (for at most kContactWaitSeconds of the
  // wall clock). Play goes on meanwhile; the headless runner waits for it before it starts.
  bool contactPending_ = false;
  std::shared_ptr<WebRequest> contact_;
  std::chrono::steady_clock::time_point contactAsked_;
  static constexpr double kContactWaitSeconds = 3.0;
  bool ContactPending() const {
    return contactPending_ && std::chrono::duration<double>(std::chrono::steady_clock::now() - contactAsked_).count() <
                                  kContactWaitSeconds;
  }
  double serverJackpot_ = 0;  // the pot the server paid the spin on show
  uint64_t pressPrefix_ = 0;
  int64_t pressCount_ = 0;
  // Takes up the booster's time left and a series that plays on (start-up, or the server's
  // state in server play).
  void TakeUp(double boosterSeconds, const std::optional<FreeSpinSeries>& series);
  // Shows the notice label for `seconds`; 0 or less: until the next notice.
  void ShowNotice(const std::string& text, float seconds = kNoticeSeconds);
  void MarkPresented();  // the spin in play has been shown in full
  void RefreshOffer();   // the offer's text and button, for the balance and clock now
  // Bonus games (slot_machine_bonus.cpp).
  void ConnectBonusGames();     // fills in the bonus games' callbacks (Start)
  void ResumeBonusGames();      // collects a risk game cut off (Start, after Resume)
  void UpdateRiskButton();      // the risk button shows while RiskOffered (LateUpdate)
  void UpdateTreasureButton();  // the chest button shows while a pick waits (LateUpdate)
  void StartRiskGame();         // the risk panel opened: one gamble of this win
  // The session's risk commit (the balance changes by `change`, the pending amount is kept)
  // and its show. Returns the save's ticket.
  int64_t CommitRisk(double change, double pending);
  int32_t TreasureChests() const;  // chests of the treasure screen; 0 without one
  void CommitPick(int32_t value);  // the session's chest credit, then its show
  void EndPick();                  // the pick is decided: forgotten (one save)
  void CloseTreasure();            // the treasure screen hands back

  SpinOutcome outcome_;         // decided at the press, presented until the next one
  bool presenting_ = false;     // outcome_ waits for its FindMatch
  bool riskUsed_ = true;        // the last spin's win was gambled (or there is none yet)
  float nextOfferRefresh_ = 0;  // game time of the offer's next countdown refresh
  std::string halted_;          // see halted()
  Ref<Button> spinButton_;      // butSpin's Button, found again when butSpin changes
  ObjectRef spinButtonOf_;
  TaskHandle noticeHide_;   // hides the notice label
  TaskHandle saveRetry_;    // retries a failed save while halted
  int64_t spinSave_ = 0;    // the store's ticket of the newest spin's save, until settled
  bool revealDue_ = false;  // the first column has reached its landing steps
  int64_t bonusSave_ = 0;   // the newest save of the rest (bonus games, wallet), until settled
  std::vector<std::pair<int64_t, std::function<void()>>> heldShows_;  // see ShowWhenSaved
};

}  // namespace slots
